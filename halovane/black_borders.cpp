/*
 * Measures letterbox and pillarbox bars from a few lines read across a captured screen, then
 * smooths those measurements over time. BorderLinesOf makes single-pixel-wide column and row views
 * into the screen picture. ReadBorders scans each view from both ends with ReadLine, and Combine
 * merges the five lines of a side pair into one BarReading. BorderFollower keeps one Side state
 * per pair; Reset must run first so that each Side's tolerance matches the one Combine uses for
 * that screen size.
 */
#include "halovane/black_borders.h"

#include <algorithm>
#include <array>

namespace halo {

namespace {

// Where the lines are read, in tenths of the side.
constexpr std::array<std::uint32_t, 5> kLineTenths = {1, 3, 5, 7, 9};
// Index 2 is the column at 50 % of the width, whose bottom is skipped in letterbox-only mode.
constexpr std::size_t kMiddleLine = 2;
// At least three of the five lines.
constexpr int kLinesThatMustAgree = 3;

bool IsBlack(const std::uint8_t* pixel, std::uint8_t level) {
    // Black in all three channels: their order does not matter.
    return pixel[0] < level && pixel[1] < level && pixel[2] < level;
}

// 1 % of the side with a floor of 2: a side of 1080 gives 10, a side of 150 gives 2.
std::uint16_t Tolerance(std::uint32_t side) {
    return static_cast<std::uint16_t>(std::max<std::uint32_t>(2, side / 100));
}

// A line of `length` pixels, `step` bytes apart from `first`: the black pixels from each end,
// or nullopt-like `length` for both when the whole line is black.
struct LineEnds {
    std::uint32_t front;
    std::uint32_t back;
    bool content;
};

LineEnds ReadLine(const std::uint8_t* first, std::ptrdiff_t step, std::uint32_t length,
                  std::uint8_t level, bool readBack) {
    std::uint32_t front = 0;
    while (front < length && IsBlack(first + static_cast<std::ptrdiff_t>(front) * step, level)) {
        ++front;
    }
    if (front == length) {
        return {length, length, false};
    }
    // Left at length, this end can never be the smaller one, so the line's bar is the front count
    // alone.
    std::uint32_t back = length;  // not read: no limit from this end
    if (readBack) {
        back = 0;
        // No bound check is needed: the pixel at index front is not black, so this scan stops at
        // that pixel or before it.
        while (IsBlack(first + static_cast<std::ptrdiff_t>(length - 1 - back) * step, level)) {
            ++back;
        }
    }
    return {front, back, true};
}

// The bar of one side pair from the lines' bars (those with content).
BarReading Combine(const std::array<std::uint32_t, 5>& bars, const std::array<bool, 5>& content,
                   std::uint32_t side) {
    // Lines without content are left out, so the narrowest bar comes only from lines that met a
    // non-black pixel.
    std::uint32_t narrowest = side;
    bool any = false;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (content[i]) {
            narrowest = std::min(narrowest, bars[i]);
            any = true;
        }
    }
    if (!any) {
        return {BarReading::Kind::AllBlack, 0};
    }
    const std::uint16_t tolerance = Tolerance(side);
    int agreeing = 0;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        // Example with a side of 1080 and bars 140, 140, 140, 200 and 600: the tolerance is 10, so
        // three lines are within 150, and the bar is Seen at 140 because 140 < 270.
        agreeing += content[i] && bars[i] <= narrowest + tolerance ? 1 : 0;
    }
    // A bar of a quarter of the side or more is no film's: a dark scene with a bright middle.
    const bool plausible = narrowest < side / 4;
    const auto bar = static_cast<std::uint16_t>(narrowest);
    return {agreeing >= kLinesThatMustAgree && plausible ? BarReading::Kind::Seen
                                                         : BarReading::Kind::Unclear,
            bar};
}

}  // namespace

std::uint32_t BorderLinePlace(std::size_t index, std::uint32_t length) {
    // Multiplied in 64 bits before dividing; for a width of 1920, index 0 gives 192 and index 4
    // gives 1728.
    return static_cast<std::uint32_t>(std::uint64_t{length} * kLineTenths[index] / 10);
}

BorderLines BorderLinesOf(const PixelBlock& screen) {
    BorderLines lines{};
    const auto pixelBytes = static_cast<std::ptrdiff_t>(BytesPerPixel(screen.format));
    for (std::size_t i = 0; i < kBorderLinesPerSide; ++i) {
        const auto x = static_cast<std::ptrdiff_t>(BorderLinePlace(i, screen.width));
        const auto y = static_cast<std::ptrdiff_t>(BorderLinePlace(i, screen.height));
        // A column starts at x in the first row and steps down by the screen's stride.
        lines.columns[i] = {screen.rows + x * pixelBytes, screen.stride, 1, screen.height,
                            screen.format};
        lines.rows[i] = {screen.rows + y * screen.stride, screen.stride, screen.width, 1,
                         screen.format};
    }
    return lines;
}

BorderReading ReadBorders(const BorderLines& lines, BorderMode mode, std::uint8_t level) {
    BorderReading reading;
    if (mode == BorderMode::Off) {
        return reading;
    }
    std::array<std::uint32_t, kBorderLinesPerSide> bars{};
    std::array<bool, kBorderLinesPerSide> content{};
    // The tallest column's height is the side length that Combine and its tolerance are measured
    // against.
    std::uint32_t height = 0;
    for (std::size_t i = 0; i < kBorderLinesPerSide; ++i) {
        const PixelBlock& column = lines.columns[i];
        height = std::max<std::uint32_t>(height, column.height);
        const bool readBottom = mode != BorderMode::LetterboxOnly || i != kMiddleLine;
        // An empty line is treated as having no content, so Combine ignores it.
        const LineEnds ends = column.width == 0 ? LineEnds{0, 0, false}
                                                : ReadLine(column.rows, column.stride,
                                                           column.height, level, readBottom);
        bars[i] = std::min(ends.front, ends.back);
        content[i] = ends.content;
    }
    reading.topBottom = Combine(bars, content, height);
    if (mode == BorderMode::LetterboxAndPillarbox) {
        std::uint32_t width = 0;
        for (std::size_t i = 0; i < kBorderLinesPerSide; ++i) {
            const PixelBlock& row = lines.rows[i];
            width = std::max<std::uint32_t>(width, row.width);
            const LineEnds ends =
                row.height == 0
                    ? LineEnds{0, 0, false}
                    : ReadLine(row.rows, static_cast<std::ptrdiff_t>(BytesPerPixel(row.format)),
                               row.width, level, true);
            bars[i] = std::min(ends.front, ends.back);
            content[i] = ends.content;
        }
        reading.leftRight = Combine(bars, content, width);
    } else {
        // Without pillarbox reading, the side bars are reported as seen and zero wide.
        reading.leftRight = {BarReading::Kind::Seen, 0};
    }
    return reading;
}

void BorderFollower::Reset(std::uint32_t width, std::uint32_t height) {
    topBottom_ = Side{};
    leftRight_ = Side{};
    topBottom_.tolerance = Tolerance(height);
    leftRight_.tolerance = Tolerance(width);
}

bool BorderFollower::Take(const BorderReading& reading, std::int64_t nowUs) {
    const BorderSizes before = Held();
    topBottom_.Take(reading.topBottom, nowUs);
    leftRight_.Take(reading.leftRight, nowUs);
    // Compares the held sizes from before and after, so a change on either side pair makes this
    // true.
    return !(Held() == before);
}

bool BorderFollower::Side::Near(std::uint16_t a, std::uint16_t b) const {
    return (a > b ? a - b : b - a) <= tolerance;
}

void BorderFollower::Side::Disagree() {
    // Counts only while a candidate exists; the fourth disagreement in a row drops it, because 4 >
    // kGlitchReadings.
    if (hasCandidate && ++disagreements > kGlitchReadings) {
        hasCandidate = false;
    }
}

void BorderFollower::Side::Take(const BarReading& reading, std::int64_t nowUs) {
    if (reading.kind == BarReading::Kind::AllBlack) {
        // A fade or a dark scene says nothing against the border: it is kept, as if seen.
        lastSeenUs = nowUs;
        return;
    }
    // Any reading with content, Unclear ones included, caps the bar at reading.bar. Example: held
    // 140 with tolerance 10 and a bar of 120 gives 130 < 140, so the held border is dropped.
    if (held != 0 && reading.bar + tolerance < held) {
        held = 0;  // content where the bar was
    }
    if (reading.kind == BarReading::Kind::Unclear) {
        Disagree();
    } else if (hasCandidate && Near(reading.bar, candidate)) {
        disagreements = 0;
        // A candidate first seen at 0 µs becomes held at the first agreeing reading 1 s later or
        // after.
        if (nowUs - candidateSinceUs >= kAgreementUs) {
            held = candidate;
            lastSeenUs = nowUs;
            hasCandidate = false;
        }
    } else if (Near(reading.bar, held)) {
        lastSeenUs = nowUs;
        // Supports the held border but counts against any pending candidate.
        Disagree();
    } else {
        Disagree();
        // While a candidate is pending, a new value only counts as a disagreement; it cannot
        // replace the candidate.
        if (!hasCandidate) {
            hasCandidate = true;
            candidate = reading.bar;
            candidateSinceUs = nowUs;
            disagreements = 0;
        }
    }
    // Only a non-zero held border can time out; lastSeenUs is refreshed by AllBlack readings, by
    // readings near the held value, and when a candidate is promoted.
    if (held != 0 && nowUs - lastSeenUs >= kUnseenDropUs) {
        held = 0;
    }
}

}  // namespace halo
