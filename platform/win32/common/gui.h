#pragma once
// Windows laid out in 96-DPI pixels: the display's DPI, scaling, and pixel-height fonts.

#include <windows.h>

#include "platform/win32/common/scoped_gdi.h"

namespace halo::win32 {

// The display's DPI as this DPI-aware process sees it (96 when unscaled).
int SystemDpi();

// Scales a length from the 96-DPI layout to `dpi`.
int Scale(int length, int dpi);

struct PixelFont {
    const wchar_t* face;
    int pixelHeight;  // character height in pixels at 96 DPI
    bool bold;
    bool underline;
    BYTE charset;
};

ScopedFont CreatePixelFont(const PixelFont& font, int dpi);

}  // namespace halo::win32
