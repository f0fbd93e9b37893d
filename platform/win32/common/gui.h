#pragma once
// Small Win32 helpers for windows laid out in 96-DPI pixels: DPI scaling, pixel-height fonts
// and labels with their own colours.

#include <windows.h>

#include <array>
#include <string_view>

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

HFONT CreatePixelFont(const PixelFont& font, int dpi);

// The colours of the program's labels (static controls), answered from WM_CTLCOLORSTATIC.
class LabelColours {
  public:
    LabelColours() = default;
    LabelColours(const LabelColours&) = delete;
    LabelColours& operator=(const LabelColours&) = delete;
    ~LabelColours();

    // `background` of CLR_INVALID paints the label with the window's own background.
    void Add(HWND label, COLORREF background, COLORREF text);
    void SetWindowBackground(COLORREF background);
    // Result for WM_CTLCOLORSTATIC; also gives trackbars the window's background.
    HBRUSH OnCtlColor(HDC dc, HWND control);

  private:
    struct Entry {
        HWND control = nullptr;
        HBRUSH brush = nullptr;
        COLORREF background = CLR_INVALID;
        COLORREF text = 0;
    };
    std::array<Entry, 16> entries_{};
    int count_ = 0;
    HBRUSH windowBrush_ = nullptr;
    COLORREF windowBackground_ = 0;
};

// The window procedure of a window owned by an object: the object is passed as the creation
// parameter of CreateWindowExW, kept in the window's user data, and given every message through
// Owner::HandleMessage(HWND, UINT, WPARAM, LPARAM) from WM_NCCREATE on.
template <typename Owner>
LRESULT CALLBACK OwnedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (owner == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return owner->HandleMessage(window, message, wParam, lParam);
}

// Creates a label (a static control that reports clicks) with the given text and font.
HWND CreateLabel(HWND parent, int id, const wchar_t* text, int left, int top, int width, int height,
                 int dpi, HFONT font, bool centred, bool sizeToText);

// Sets a label's text from the program's 8-bit text.
void SetLabelText(HWND label, std::string_view text);

}  // namespace halo::win32
