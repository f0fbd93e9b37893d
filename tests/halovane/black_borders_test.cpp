// Black bars found in synthetic screen pictures, and followed over time: letterbox and
// pillarbox films, a dark scene, subtitles in the bar, fades, glitches, bars that grow and go.

#include "halovane/black_borders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace halo {
namespace {

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 360;
constexpr std::uint32_t kContent = 0x336699;

// A 640 x 360 screen picture, 0xRRGGBB per pixel, black unless painted.
struct Picture {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kWidth * kHeight, 0);

    Picture& Paint(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                   std::uint32_t rgb) {
        for (std::uint32_t row = y; row < y + h; ++row) {
            for (std::uint32_t column = x; column < x + w; ++column) {
                pixels[row * kWidth + column] = rgb;
            }
        }
        return *this;
    }
    // The film inside bars of `tb` pixels above and below and `lr` pixels left and right.
    static Picture Film(std::uint32_t tb, std::uint32_t lr) {
        Picture picture;
        picture.Paint(lr, tb, kWidth - 2 * lr, kHeight - 2 * tb, kContent);
        return picture;
    }
    PixelBlock Block() const {
        // 0x00RRGGBB in little-endian memory is blue, green, red, unused.
        return {reinterpret_cast<const std::uint8_t*>(pixels.data()), 4 * kWidth, kWidth, kHeight,
                PixelFormat::Bgrx32};
    }
};

// 2.39:1 and 1.85:1 films and a 4:3 one on a 16:9 screen of 640 x 360.
constexpr std::uint32_t kScope = 46;  // (360 - 640 / 2.39) / 2
constexpr std::uint32_t kFlat = 7;    // (360 - 640 / 1.85) / 2
constexpr std::uint32_t kFourThree = 80;

Picture DarkSceneWithBrightCentre() {
    return Picture{}.Paint(290, 150, 60, 60, 0xFFF0C0);
}
Picture ScopeWithSubtitles() {
    return Picture::Film(kScope, 0).Paint(240, 325, 160, 16, 0xFFFFFF);
}

using Kind = BarReading::Kind;

TEST(ReadBorders, FindsTheBarsOfSyntheticPictures) {
    struct Case {
        const char* name;
        Picture picture;
        BorderMode mode;
        BarReading topBottom;
        BarReading leftRight;
    };
    const BorderMode both = BorderMode::LetterboxAndPillarbox;
    const Case cases[] = {
        {"2.39:1 letterbox", Picture::Film(kScope, 0), both, {Kind::Seen, 46}, {Kind::Seen, 0}},
        {"1.85:1 letterbox", Picture::Film(kFlat, 0), both, {Kind::Seen, 7}, {Kind::Seen, 0}},
        {"4:3 pillarbox", Picture::Film(0, kFourThree), both, {Kind::Seen, 0}, {Kind::Seen, 80}},
        {"both at once",
         Picture::Film(kScope, kFourThree),
         both,
         {Kind::Seen, 46},
         {Kind::Seen, 80}},
        {"no bars", Picture::Film(0, 0), both, {Kind::Seen, 0}, {Kind::Seen, 0}},
        {"a dark scene with a bright centre",
         DarkSceneWithBrightCentre(),
         both,
         {Kind::Unclear, 150},
         {Kind::Unclear, 290}},
        {"all black", Picture{}, both, {Kind::AllBlack, 0}, {Kind::AllBlack, 0}},
        // Letterbox only reads neither the rows nor the middle of the bottom bar.
        {"subtitles in the bottom bar, letterbox only",
         ScopeWithSubtitles(),
         BorderMode::LetterboxOnly,
         {Kind::Seen, 46},
         {Kind::Seen, 0}},
        {"subtitles in the bottom bar, both",
         ScopeWithSubtitles(),
         both,
         {Kind::Unclear, 19},
         {Kind::Seen, 0}},
        {"pillarbox, letterbox only",
         Picture::Film(0, kFourThree),
         BorderMode::LetterboxOnly,
         {Kind::Seen, 0},
         {Kind::Seen, 0}},
        // A picture a little above the level is content; below it, black.
        {"dark grey bars under the level",
         Picture::Film(kScope, 0).Paint(0, 0, kWidth, kScope, 0x0C0C0C),
         both,
         {Kind::Seen, 46},
         {Kind::Seen, 0}},
        {"grey bars at the level",
         Picture::Film(kScope, 0).Paint(0, 0, kWidth, kScope, 0x0D0000),
         both,
         {Kind::Seen, 0},
         {Kind::Seen, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BorderReading reading = ReadBorders(BorderLinesOf(c.picture.Block()), c.mode, 13);
        EXPECT_EQ(reading.topBottom, c.topBottom)
            << static_cast<int>(reading.topBottom.kind) << " " << reading.topBottom.bar;
        EXPECT_EQ(reading.leftRight, c.leftRight)
            << static_cast<int>(reading.leftRight.kind) << " " << reading.leftRight.bar;
    }
}

// Ticks of 20 ms through a list of pictures, each shown for a while.
class Following : public ::testing::Test {
  protected:
    void SetUp() override { follower.Reset(kWidth, kHeight); }

    // Shows `picture` for `ms` milliseconds of ticks; the border held after each tick.
    std::vector<BorderSizes> Show(const Picture& picture, int ms,
                                  BorderMode mode = BorderMode::LetterboxAndPillarbox) {
        std::vector<BorderSizes> held;
        const BorderReading reading = ReadBorders(BorderLinesOf(picture.Block()), mode, 13);
        for (int t = 0; t < ms; t += 20) {
            now += 20'000;
            follower.Take(reading, now);
            held.push_back(follower.Held());
        }
        return held;
    }
    BorderSizes Shows(const Picture& picture, int ms,
                      BorderMode mode = BorderMode::LetterboxAndPillarbox) {
        return Show(picture, ms, mode).back();
    }

    BorderFollower follower;
    std::int64_t now = 5'000'000;
};

const BorderSizes kNone{0, 0};
const BorderSizes kScopeBars{kScope, 0};

TEST_F(Following, ABorderHoldsAfterOneSecondTheSame) {
    const std::vector<BorderSizes> held = Show(Picture::Film(kScope, 0), 1100);
    EXPECT_EQ(held[48], kNone);       // 980 ms
    EXPECT_EQ(held[50], kScopeBars);  // 1020 ms: a second after the first reading
    EXPECT_EQ(Shows(Picture::Film(kScope, kFourThree), 1040), (BorderSizes{kScope, kFourThree}));
}

TEST_F(Following, AFewGlitchReadingsDoNotRestartTheSecondButMoreDo) {
    Show(Picture::Film(kScope, 0), 500);
    Show(Picture::Film(0, 0), 60);  // three frames without bars
    EXPECT_EQ(Shows(Picture::Film(kScope, 0), 460), kScopeBars);

    follower.Reset(kWidth, kHeight);
    Show(Picture::Film(kFlat, 0), 500);
    Show(Picture::Film(0, 0), 80);  // four
    EXPECT_EQ(Shows(Picture::Film(kFlat, 0), 500), kNone);
    EXPECT_EQ(Shows(Picture::Film(kFlat, 0), 520), (BorderSizes{kFlat, 0}));
}

TEST_F(Following, AnAllBlackFadeKeepsTheBorderForAnyLength) {
    Show(Picture::Film(kScope, 0), 1100);
    EXPECT_EQ(Shows(Picture{}, 15'000), kScopeBars);
    EXPECT_EQ(Shows(Picture::Film(kScope, 0), 20), kScopeBars);
}

TEST_F(Following, ADarkSceneWithABrightCentreIsNoBorder) {
    EXPECT_EQ(Shows(DarkSceneWithBrightCentre(), 3000), kNone);
    // With a border held, such a scene does not show it: it goes after 10 s unseen.
    Show(Picture::Film(kScope, 0), 1100);
    const std::vector<BorderSizes> held = Show(DarkSceneWithBrightCentre(), 10'100);
    EXPECT_EQ(held[480], kScopeBars);  // 9.62 s
    EXPECT_EQ(held.back(), kNone);
}

TEST_F(Following, SubtitlesInTheBottomBarKeepTheLetterbox) {
    Show(Picture::Film(kScope, 0), 1100, BorderMode::LetterboxOnly);
    EXPECT_EQ(Shows(ScopeWithSubtitles(), 12'000, BorderMode::LetterboxOnly), kScopeBars);
}

TEST_F(Following, ABorderThatGrowsIsTakenAfterASecondAndOneThatGoesAtOnce) {
    Show(Picture::Film(kFlat, 0), 1100);
    ASSERT_EQ(follower.Held(), (BorderSizes{kFlat, 0}));
    const std::vector<BorderSizes> growing = Show(Picture::Film(kScope, 0), 1100);
    EXPECT_EQ(growing[40], (BorderSizes{kFlat, 0}));
    EXPECT_EQ(growing.back(), kScopeBars);
    // Content where the bar was: the first reading drops it.
    EXPECT_EQ(Show(Picture::Film(kFlat, 0), 20).front(), kNone);
    EXPECT_EQ(Shows(Picture::Film(0, 0), 20), kNone);
}

}  // namespace
}  // namespace halo
