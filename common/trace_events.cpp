/*
 * Turns each trace event into the text parts of one log line and hands them to TraceLine, which
 * adds the time stamp and writes the line. Numbers go through Digits, which formats into a fixed
 * buffer inside the object, so tracing a number uses no heap. A Digits temporary built inside a
 * TraceLine call lives until that call returns, so the view it gives stays valid while the line is
 * written.
 */
#include "common/trace_events.h"

#include <charconv>

#include "common/trace_log.h"

namespace halo {

namespace {

// A number's digits in a buffer of its own; no allocation, so the frame tick may trace.
class Digits {
  public:
    // Zero-padding is for unsigned values; a negative one is written with its sign.
    template <typename Integer>
    explicit Digits(Integer value, int base = 10, int minimumWidth = 1) {
        // 24 bytes hold a 64-bit integer's decimal digits with a sign (at most 20), or its
        // hexadecimal digits (at most 16).
        char raw[24];
        const auto result = std::to_chars(raw, raw + sizeof raw, value, base);
        const int length = static_cast<int>(result.ptr - raw);
        int padding = minimumWidth > length ? minimumWidth - length : 0;
        // Padding is cut so that zeros plus digits never pass the 32 bytes of text_: a minimum
        // width of 40 for a 2-digit value gives 30 zeros.
        if (padding > static_cast<int>(sizeof text_) - length) {
            padding = static_cast<int>(sizeof text_) - length;
        }
        for (int i = 0; i < padding; ++i) {
            text_[size_++] = '0';
        }
        // to_chars writes hexadecimal letters in lower case; they are raised here, so 0xab is
        // written as "AB".
        for (int i = 0; i < length; ++i) {
            const char digit = raw[i];
            text_[size_++] =
                digit >= 'a' && digit <= 'z' ? static_cast<char>(digit - 'a' + 'A') : digit;
        }
    }
    // The view points into this object's own buffer and is valid only while the object lives.
    operator std::string_view() const { return {text_, size_}; }

  private:
    char text_[32] = {};
    std::size_t size_ = 0;
};

}  // namespace

void TraceBoxShown(std::string_view caption, std::string_view text) {
    TraceLine({"box caption=\"", caption, "\" text=\"", text, "\""});
}

void TraceBoxClosed() {
    TraceLine({"box closed"});
}

void TraceSound(std::string_view path, bool ok) {
    TraceLine({"sound ", path, ok ? " ok" : " failed"});
}

void TraceWindowShown() {
    TraceLine({"window shown"});
}

void TraceWindowHidden() {
    TraceLine({"window hidden"});
}

void TraceWindowHiddenAtStart() {
    TraceLine({"window hidden at start"});
}

void TraceWindowMinimizedToTray() {
    TraceLine({"window minimized to tray"});
}

void TraceWindowMinimizedToTaskbar() {
    TraceLine({"window minimized to taskbar"});
}

void TraceWindowMinimizedAtStart() {
    TraceLine({"window minimized at start"});
}

void TraceTrayAdd(bool ok) {
    TraceLine({ok ? "tray add ok" : "tray add failed"});
}

void TraceTrayRemoved() {
    TraceLine({"tray removed"});
}

void TraceTrayLost() {
    TraceLine({"tray lost"});
}

void TraceTrayTip(std::string_view text) {
    TraceLine({"tray tip text=\"", text, "\""});
}

void TraceTimerOn(unsigned intervalMs) {
    // Every tick turns the timer on again: without a log the number is not even formatted.
    if (TraceEnabled()) {
        TraceLine({"timer on ", Digits(intervalMs)});
    }
}

void TraceTimerOff() {
    TraceLine({"timer off"});
}

void TracePower(std::uint32_t code) {
    TraceLine({"power ", Digits(code)});
}

void TraceCaptureBitmap(int zone, unsigned width, unsigned height) {
    // Widened before adding 1 so that the largest int cannot overflow; zone 0 is written as
    // zone=1.
    TraceLine({"capture bitmap zone=", Digits(static_cast<long long>(zone) + 1), " ", Digits(width),
               "x", Digits(height)});
}

void TraceSwatch(std::uint32_t colour) {
    // Base 16 with a width of 6: 0xFF becomes "ff" from to_chars, then "0000FF".
    TraceLine({"swatch ", Digits(colour, 16, 6)});
}

void TraceCloseRequested() {
    TraceLine({"close requested"});
}

void TraceExit() {
    TraceLine({"exit"});
}

}  // namespace halo
