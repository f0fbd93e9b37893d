/*
 * PreviewState holds the last frame's colours and counts, RateMeter turns a running frame count
 * into a rate per second, and ConsoleView writes both to a FILE. Every piece of output is
 * formatted into one fixed buffer by Append and written with a single fwrite by Flush, so each
 * drawing reaches the output whole. Frame skips calls until its interval has passed; on a terminal
 * it redraws the zone block in place, and elsewhere it writes one summary line carrying every
 * zone's hex colour. Final draws the block regardless of the interval.
 */
#include "tools/led_preview/console_view.h"

#include <algorithm>
#include <cstdarg>

namespace halo::preview {

void PreviewState::TakeFrame(std::span<const std::uint8_t> frameColours) {
    // A short frame is copied and the rest zeroed: 30 bytes into the 42-byte array copies 30 and
    // zeroes 12. Bytes past the array are ignored.
    const std::size_t count = std::min(frameColours.size(), colours.size());
    std::copy_n(frameColours.begin(), count, colours.begin());
    std::fill(colours.begin() + static_cast<std::ptrdiff_t>(count), colours.end(), 0);
}

double RateMeter::Update(Clock::time_point now, std::uint64_t frames) {
    // The first call only opens the window and returns the initial 0.0.
    if (!started_) {
        started_ = true;
        since_ = now;
        framesSince_ = frames;
        return rate_;
    }
    const std::chrono::duration<double> elapsed = now - since_;
    // A new rate only after a window of at least a second: 125 frames over 2.5 s gives 50.0/s. In
    // between, the last rate is returned unchanged.
    if (elapsed >= std::chrono::seconds(1)) {
        rate_ = static_cast<double>(frames - framesSince_) / elapsed.count();
        since_ = now;
        framesSince_ = frames;
    }
    return rate_;
}

ConsoleView::ConsoleView(const ZoneMap& zones, std::FILE* out, bool terminal)
    : zones_(zones), out_(out), terminal_(terminal) {}

void ConsoleView::Frame(const PreviewState& state, Clock::time_point now) {
    const Clock::duration interval =
        terminal_ ? Clock::duration(kTerminalInterval) : Clock::duration(kPlainInterval);
    // The first call always draws; later ones wait 40 ms on a terminal, 1 s elsewhere.
    if (anyShown_ && now - lastShown_ < interval) {
        return;
    }
    anyShown_ = true;
    lastShown_ = now;
    if (terminal_) {
        DrawBlock(state);
        return;
    }
    WriteSummaryLine(state);
    // Every zone appears in slot order as six hex digits, sent or not.
    for (std::size_t i = 0; i < ZoneCount; ++i) {
        const std::uint8_t* rgb = &state.colours[3 * i];
        Append(" %02X%02X%02X", rgb[0], rgb[1], rgb[2]);
    }
    Append("\n");
    Flush();
}

void ConsoleView::Final(const PreviewState& state) {
    DrawBlock(state);
}

void ConsoleView::DrawBlock(const PreviewState& state) {
    if (terminal_ && drawn_) {
        // Moves up over the zone lines and the summary line so the new block overwrites the old;
        // the first drawing has nothing to move over.
        Append("\x1b[%dA", kBlockLines);  // back up to the block's first line
    }
    for (std::size_t i = 0; i < ZoneCount; ++i) {
        const ZoneSpot& zone = zones_.zones[i];
        if (terminal_) {
            // Clears the line, so no tail of a longer earlier line remains.
            Append("\r\x1b[2K");
        }
        Append("zone %2u  %-7.*s (%5u,%5u)  ", static_cast<unsigned>(zone.slot),
               static_cast<int>(zone.stem.size()), zone.stem.data(),
               static_cast<unsigned>(zone.pixels.X), static_cast<unsigned>(zone.pixels.Y));
        if (!zones_.Sent(zone.slot)) {
            Append("not sent\n");
            continue;
        }
        const std::uint8_t* rgb = &state.colours[3 * i];
        Append("#%02X%02X%02X  %3u %3u %3u", rgb[0], rgb[1], rgb[2], rgb[0], rgb[1], rgb[2]);
        if (terminal_) {
            // A 24-bit background swatch, reset afterwards so later text keeps the default
            // colours.
            Append("  \x1b[48;2;%u;%u;%um      \x1b[0m", rgb[0], rgb[1], rgb[2]);
        }
        Append("\n");
    }
    if (terminal_) {
        Append("\r\x1b[2K");
    }
    WriteSummaryLine(state);
    Append("\n");
    drawn_ = true;
    Flush();
}

void ConsoleView::WriteSummaryLine(const PreviewState& state) {
    Append("frames %llu  %.1f/s", static_cast<unsigned long long>(state.frames), state.rate);
    if (state.droppedBytes != 0 || state.lostSync != 0) {
        Append("  dropped %llu bytes, out of step %llu times",
               static_cast<unsigned long long>(state.droppedBytes),
               static_cast<unsigned long long>(state.lostSync));
    }
}

void ConsoleView::Append(const char* format, ...) {
    // Once the buffer is full, further text is dropped until Flush.
    if (used_ >= text_.size()) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    const int written =
        std::vsnprintf(text_.data() + used_, text_.size() - used_, format, arguments);
    va_end(arguments);
    if (written > 0) {
        // vsnprintf returns the length it wanted, so truncated text caps used_ one short of the
        // end, keeping the terminating null; later calls then add nothing.
        used_ = std::min(text_.size() - 1, used_ + static_cast<std::size_t>(written));
    }
}

void ConsoleView::Flush() {
    // Writes only the used bytes, then empties the buffer for the next drawing.
    std::fwrite(text_.data(), 1, used_, out_);
    std::fflush(out_);
    used_ = 0;
}

}  // namespace halo::preview
