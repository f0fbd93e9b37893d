#pragma once
// Black bars around the picture (a film letterboxed or pillarboxed on the screen), found from a
// few lines read across the screen and followed over time, so that the zones can be laid out
// for the picture inside the bars.
//
// Measuring one screen picture: a pixel is black when all three of its channels are below the
// level. Five columns (at 10, 30, 50, 70 and 90 % of the width) are read from the top and from
// the bottom, five rows (at the same heights) from the left and from the right, up to the first
// pixel that is not black. A line's bar is the smaller of its two ends: the top and bottom bars
// are taken as equal, the left and right likewise. In letterbox-only mode the rows are not read,
// nor the bottom of the middle column: the middle third of the bottom bar is where subtitles are.
// A bar counts as seen when at least three lines agree on it within a tolerance (1 % of the
// side, at least 2 pixels); when fewer do (a dark scene with a bright centre) the reading says
// only that no bar is wider than the narrowest line's.
//
// Following: a new border holds once it has been seen the same for 1 s; up to three readings in
// a row that disagree (a flash, a capture glitch) do not restart that second. An all-black
// picture (a fade, a dark scene) keeps the border there is. The border is dropped at once when
// the picture shows content where the bar was, and after 10 s of readings that did not see it.
// Ticks without a reading (a still screen) change nothing: the picture is the one last read.

#include <array>
#include <cstddef>
#include <cstdint>

#include "halovane/colour_pipeline.h"
#include "halovane/light_settings.h"

namespace halo {

// The bars of one side pair, in pixels: top and bottom (each `topBottom` high), left and right
// (each `leftRight` wide).
struct BorderSizes {
    std::uint16_t topBottom = 0;
    std::uint16_t leftRight = 0;
    bool operator==(const BorderSizes&) const = default;
};

// What one screen picture says about the bars of one side pair.
struct BarReading {
    enum class Kind : std::uint8_t {
        AllBlack,  // no line read any content
        Unclear,   // content, but too few lines agree: no bar is wider than `bar`
        Seen,      // the bar is `bar` pixels (0: none)
    };
    Kind kind = Kind::AllBlack;
    std::uint16_t bar = 0;
    bool operator==(const BarReading&) const = default;
};

struct BorderReading {
    BarReading topBottom;
    BarReading leftRight;
};

inline constexpr std::size_t kBorderLinesPerSide = 5;

// Where line `index` (0 to 4) of a side of `length` pixels is read: column x of a screen
// `length` wide, row y of one `length` high.
std::uint32_t BorderLinePlace(std::size_t index, std::uint32_t length);

// The lines read across a screen picture: columns of 1 x height pixels (top first) at
// BorderLinePlace of the width, rows of width x 1 at BorderLinePlace of the height. A line
// without pixels was not read and shows nothing.
struct BorderLines {
    std::array<PixelBlock, kBorderLinesPerSide> columns;
    std::array<PixelBlock, kBorderLinesPerSide> rows;
};

// The lines of a whole screen picture, pointing into it.
BorderLines BorderLinesOf(const PixelBlock& screen);

// Reads the lines for the screen's bars. Reads nothing with BorderMode::Off, nor the rows with
// LetterboxOnly.
BorderReading ReadBorders(const BorderLines& lines, BorderMode mode, std::uint8_t level);

// Follows the readings of successive ticks; the border it holds is what the zones are laid out
// inside.
class BorderFollower {
  public:
    static constexpr std::int64_t kAgreementUs = 1'000'000;
    static constexpr std::int64_t kUnseenDropUs = 10'000'000;
    static constexpr int kGlitchReadings = 3;

    // `width` and `height` are the screen's, for the tolerance.
    void Reset(std::uint32_t width, std::uint32_t height);
    // Takes a tick's reading at `nowUs` (a monotonic clock) and says whether the border held
    // changed.
    bool Take(const BorderReading& reading, std::int64_t nowUs);
    BorderSizes Held() const { return {topBottom_.held, leftRight_.held}; }

  private:
    struct Side {
        std::uint16_t tolerance = 2;
        std::uint16_t held = 0;
        std::int64_t lastSeenUs = 0;
        bool hasCandidate = false;
        std::uint16_t candidate = 0;
        std::int64_t candidateSinceUs = 0;
        int disagreements = 0;

        bool Near(std::uint16_t a, std::uint16_t b) const;
        void Disagree();
        void Take(const BarReading& reading, std::int64_t nowUs);
    };

    Side topBottom_;
    Side leftRight_;
};

}  // namespace halo
