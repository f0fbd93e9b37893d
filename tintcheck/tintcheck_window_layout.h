#pragma once
// Tintcheck's window as designed at 96 DPI: where the swatch, the three numbers and the three
// sliders sit, their colours and slider settings. The Win32 and the Qt window are both built
// from this one description, so that the program looks the same on either system.

#include "common/window_layout.h"

namespace tintcheck::layout {

using halo::layout::Box;
using halo::layout::Rgb;

// The window's place on the screen; its client area fits the controls.
inline constexpr int kWindowLeft = 341;
inline constexpr int kWindowTop = 169;
// The window's background: the inactive-caption colour of the default Windows scheme.
inline constexpr Rgb kInactiveCaption{191, 205, 219};

// Every text is in the "Arial Narrow" face (or the nearest installed one), bold, 32 pixels high.
inline constexpr int kFontPixelHeight = 32;

inline constexpr Box kSwatch = {8, 8, 473, 361};
// The number labels: black centred numbers on red, green and blue.
inline constexpr Box kNumbers[3] = {{416, 384, 65, 37}, {416, 432, 65, 41}, {416, 488, 65, 37}};
inline constexpr Rgb kNumberColours[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
// The red, green and blue sliders, in tab order: 0..255 with a tick every 2, starting at 0.
inline constexpr Box kTrackBars[3] = {{8, 384, 401, 45}, {8, 432, 401, 45}, {8, 480, 401, 45}};
inline constexpr int kTrackBarMinimum = 0;
inline constexpr int kTrackBarMaximum = 255;
inline constexpr int kTrackBarTickFrequency = 2;
// Arrow-key and page steps: the red slider moves in tens, the others by one and two.
inline constexpr int kLineSize[3] = {10, 1, 1};
inline constexpr int kPageSize[3] = {10, 2, 2};

// The client area's size: up to the right and bottom edges of the furthest controls.
struct ClientSize {
    int width, height;
};
constexpr ClientSize ClientAreaSize() {
    int right = kSwatch.left + kSwatch.width;
    int bottom = kSwatch.top + kSwatch.height;
    for (int i = 0; i < 3; ++i) {
        for (const Box& box : {kNumbers[i], kTrackBars[i]}) {
            right = right > box.left + box.width ? right : box.left + box.width;
            bottom = bottom > box.top + box.height ? bottom : box.top + box.height;
        }
    }
    return {right, bottom};
}

}  // namespace tintcheck::layout
