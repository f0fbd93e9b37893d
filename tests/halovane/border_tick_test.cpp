// Black borders in Halovane's frame tick, on the picture screen with a fake clock: a letterboxed
// film lays the zones out inside its bars within a second and a half, a paused one too, and the
// zones return when the bars go.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "halovane/halovane_app.h"
#include "halovane/zone_layout.h"
#include "link/device_link.h"
#include "tests/support/temp_folder.h"
#include "tools/fakes/fake_clock.h"
#include "tools/fakes/fake_d2xx.h"
#include "tools/fakes/fake_halovane_platform.h"
#include "tools/fakes/picture_screen.h"

namespace halovane {
namespace {

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 360;
constexpr std::uint32_t kBar = 46;  // a 2.39:1 film on this 16:9 screen
constexpr std::uint32_t kTopColour = 0xC02010;
constexpr std::uint32_t kMiddleColour = 0x606060;
constexpr std::uint32_t kBottomColour = 0x1030C0;

// Right and left zones up the sides, a top and a bottom zone; the rest without pixels.
constexpr char kLayout[] =
    "Channels = 12;\nThreshold = 0;\nBrightness = 0;\nSaturation = 0;\nHue_Red = 128;\n"
    "Hue_Green = 128;\nHue_Blue = 128;\nTimerFrame = 20;\n"
    "Right_X = 90;\nRight_Y = 20;\nRight_W = 10;\nRight_H = 60;\n"
    "Left_X = 0;\nLeft_Y = 20;\nLeft_W = 10;\nLeft_H = 60;\n"
    "Top_X = 10;\nTop_Y = 0;\nTop_W = 80;\nTop_H = 10;\n"
    "Bottom_X = 10;\nBottom_Y = 90;\nBottom_W = 80;\nBottom_H = 10;\n";

// The film: its top rows red, its bottom rows blue, grey between, inside bars of `bar` rows.
std::vector<std::uint32_t> Film(std::uint32_t bar) {
    std::vector<std::uint32_t> picture(kWidth * kHeight, 0);
    for (std::uint32_t y = bar; y < kHeight - bar; ++y) {
        const std::uint32_t rgb = y < bar + 60              ? kTopColour
                                  : y >= kHeight - bar - 60 ? kBottomColour
                                                            : kMiddleColour;
        std::fill_n(picture.begin() + y * kWidth, kWidth, rgb);
    }
    return picture;
}

class BorderTickTest : public ::testing::Test {
  protected:
    void Start(const std::string& light) {
        folder_.Write("config.txt", std::string(kLayout) + light);
        app.OnStart();
        ASSERT_TRUE(platform.boxes.empty());
    }
    // Ticks every 20 ms for `ms` milliseconds.
    void Run(int ms) {
        for (int t = 0; t < ms; t += 20) {
            clock.AdvanceMs(20);
            app.OnTick();
        }
    }
    std::uint32_t Sent(int slot) const {
        const std::vector<std::uint8_t>& frame = driver.Frames().back();
        const std::size_t at = 3 * static_cast<std::size_t>(slot) - 2;
        return std::uint32_t{frame[at]} << 16 | std::uint32_t{frame[at + 1]} << 8 | frame[at + 2];
    }
    // The zones as they are laid out on a whole screen of width x height, moved by the border.
    std::array<halo::ZoneRect, halo::ZoneCount> LaidOut(std::uint32_t width, std::uint32_t height,
                                                        std::uint16_t top) const {
        std::array<halo::ZoneRect, halo::ZoneCount> rects{};
        halo::LayoutZones(
            width, height,
            [](std::string_view key) -> std::uint16_t {
                const std::string layout = kLayout;
                const std::size_t at = layout.find(std::string(key) + " = ");
                if (at == std::string::npos) {
                    return 1;  // a missing key counts as 1
                }
                return static_cast<std::uint16_t>(std::stoi(layout.substr(at + key.size() + 3)));
            },
            rects);
        for (halo::ZoneRect& rect : rects) {
            rect.Y = static_cast<std::uint16_t>(rect.Y + top);
        }
        return rects;
    }
    static bool Same(const std::array<halo::ZoneRect, halo::ZoneCount>& a,
                     const std::array<halo::ZoneRect, halo::ZoneCount>& b) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i].X != b[i].X || a[i].Y != b[i].Y || a[i].W != b[i].W || a[i].H != b[i].H) {
                return false;
            }
        }
        return true;
    }

    halo::testing::WorkingFolder folder_;
    halo::FakeD2xx driver;
    halo::FakeClock clock;
    FakeHalovanePlatform platform;
    PictureScreen screen{kWidth, kHeight};
    halo::DeviceLink link{driver.Api(), platform};
    HalovaneApp app{platform, screen, link, nullptr, clock};
};

TEST_F(BorderTickTest, ALetterboxedFilmLaysTheZonesOutInsideItsBars) {
    Start("BlackBorders = 1;\n");
    std::vector<std::uint32_t> film = Film(kBar);
    std::vector<std::uint32_t> other = Film(kBar);
    std::replace(other.begin(), other.end(), kMiddleColour, std::uint32_t{0x505050});
    // The film plays: its middle changes every tick, the bars stay black.
    for (int t = 0; t < 1500 && app.Border().topBottom == 0; t += 20) {
        screen.Show(t % 40 == 0 ? film : other);
        Run(20);
    }
    ASSERT_EQ(app.Border(), (halo::BorderSizes{kBar, 0}));
    EXPECT_TRUE(Same(app.Zones(), LaidOut(kWidth, kHeight - 2 * kBar, kBar)));
    Run(20);
    EXPECT_EQ(Sent(3), kTopColour);     // Top
    EXPECT_EQ(Sent(4), kBottomColour);  // Bottom

    // The bars go (a picture that fills the screen): at once, the zones return.
    screen.Show(Film(0));
    Run(20);
    EXPECT_EQ(app.Border(), (halo::BorderSizes{0, 0}));
    EXPECT_TRUE(Same(app.Zones(), LaidOut(kWidth, kHeight, 0)));
    Run(20);
    EXPECT_EQ(Sent(3), kTopColour);
}

TEST_F(BorderTickTest, APausedFilmIsFollowedToo) {
    Start("BlackBorders = 2;\n");
    screen.Show(Film(kBar));
    Run(980);
    EXPECT_EQ(app.Border(), (halo::BorderSizes{0, 0}));
    Run(100);
    EXPECT_EQ(app.Border(), (halo::BorderSizes{kBar, 0}));
}

TEST_F(BorderTickTest, WithoutTheKeyTheZonesStayWhereTheyAre) {
    Start("");
    screen.Show(Film(kBar));
    Run(3000);
    EXPECT_EQ(app.Border(), (halo::BorderSizes{0, 0}));
    EXPECT_TRUE(Same(app.Zones(), LaidOut(kWidth, kHeight, 0)));
    EXPECT_EQ(Sent(3), 0u);  // the bar is black
}

}  // namespace
}  // namespace halovane
