/*
 * Converts the program's 96-DPI layout to device pixels, builds pixel-height fonts, and turns
 * UTF-8 texts into the UTF-16 the wide Win32 calls take.
 */
#include "platform/win32/common/gui.h"

namespace halo::win32 {

int SystemDpi() {
    const ScopedDC screen(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    // A missing screen DC or a nonpositive answer falls back to 96, so callers always get a
    // positive DPI.
    return dpi > 0 ? dpi : 96;
}

int Scale(int length, int dpi) {
    // MulDiv rounds to the nearest pixel: 13 at 120 DPI is 16.25, giving 16.
    return MulDiv(length, dpi, 96);
}

ScopedFont CreatePixelFont(const PixelFont& font, int dpi) {
    // A negative height asks for that character height (cell height less internal leading).
    return ScopedFont(
        CreateFontW(-Scale(font.pixelHeight, dpi), 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE,
                    font.underline ? TRUE : FALSE, FALSE, font.charset, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, font.face));
}

std::wstring Widen(std::string_view text) {
    // A first call with no buffer returns the UTF-16 length. On failure or empty input that length
    // is 0, and an empty string is returned.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            length);
    }
    return wide;
}

}  // namespace halo::win32
