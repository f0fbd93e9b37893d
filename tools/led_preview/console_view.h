#pragma once
// The LED preview's console lines: one line per zone and a line with the frame count and rate.
//
// On a terminal the block is drawn once and then redrawn in place (the cursor moves back up
// over it), at most every kTerminalInterval. Elsewhere (a pipe, a file, a log) one line with
// the count, the rate and all the zones' colours is written at most once a second, and the
// whole block once at the end.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "tools/led_preview/zone_map.h"

namespace halo::preview {

using Clock = std::chrono::steady_clock;

// What the preview knows about the stream: the last frame's colours and the counts.
struct PreviewState {
    // The last frame's colour bytes by zone (red, green, blue per slot); 0 where the frame
    // carries no byte.
    std::array<std::uint8_t, 3 * ZoneCount> colours{};
    std::uint64_t frames = 0;
    std::uint64_t droppedBytes = 0;
    std::uint64_t lostSync = 0;
    double rate = 0.0;  // frames per second over the last second or so

    // Takes a frame's colour bytes (bytes past the 14 zones are not shown).
    void TakeFrame(std::span<const std::uint8_t> frameColours);
};

// Measures the frame rate over windows of at least a second.
class RateMeter {
  public:
    // Returns the rate to show at `now`, given the frames counted so far.
    double Update(Clock::time_point now, std::uint64_t frames);

  private:
    bool started_ = false;
    Clock::time_point since_{};
    std::uint64_t framesSince_ = 0;
    double rate_ = 0.0;
};

class ConsoleView {
  public:
    static constexpr auto kTerminalInterval = std::chrono::milliseconds(40);
    static constexpr auto kPlainInterval = std::chrono::seconds(1);
    static constexpr int kBlockLines = static_cast<int>(ZoneCount) + 1;

    // `terminal`: redraw in place with ANSI sequences and colour swatches.
    ConsoleView(const ZoneMap& zones, std::FILE* out, bool terminal);

    // After each frame: draws when its interval has passed since the last drawing.
    void Frame(const PreviewState& state, Clock::time_point now);
    // At the end: the whole block with the last frame, whatever the interval.
    void Final(const PreviewState& state);

  private:
    void DrawBlock(const PreviewState& state);
    void WriteSummaryLine(const PreviewState& state);
    void Append(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Flush();

    const ZoneMap& zones_;
    std::FILE* out_;
    bool terminal_;
    bool drawn_ = false;  // a block is on the terminal, to be drawn over
    bool anyShown_ = false;
    Clock::time_point lastShown_{};
    std::array<char, 8192> text_{};
    std::size_t used_ = 0;
};

}  // namespace halo::preview
