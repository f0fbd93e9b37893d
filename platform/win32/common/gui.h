#pragma once
// Windows laid out in 96-DPI pixels: the display's DPI, scaling, pixel-height fonts, and the
// UTF-16 texts the wide functions take.

#include <windows.h>

#include <string>
#include <string_view>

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

// A UTF-8 text as the UTF-16 the wide Win32 functions take.
std::wstring Widen(std::string_view text);

}  // namespace halo::win32
