#pragma once
// The pieces every program's window design is made of, in 96-DPI pixels: a colour and a
// rectangle. Each program describes its window with them once (halovane/halovane_window_layout.h,
// tintcheck/tintcheck_window_layout.h) and each platform layer builds the window from that.

#include <cstdint>

namespace halo::layout {

struct Rgb {
    std::uint8_t red, green, blue;
};

struct Box {
    int left, top, width, height;
};

// Marks a text of a window's design that the Linux programs show in the user's language: they
// look `text` up in their catalogue under `context`. Windows shows the text as it is.
constexpr const char* TranslatableText(const char* /*context*/, const char* text) {
    return text;
}

}  // namespace halo::layout
