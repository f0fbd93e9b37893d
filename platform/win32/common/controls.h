#pragma once
// The programs' child controls: labels (static controls that report clicks) and trackbars,
// laid out in 96-DPI pixels, and the colours of labels answered from WM_CTLCOLORSTATIC.

#include <windows.h>

#include <array>
#include <string_view>

#include "common/window_layout.h"
#include "platform/win32/common/scoped_gdi.h"

namespace halo::win32 {

// A colour of a window's design as a GDI colour.
constexpr COLORREF ToColorRef(halo::layout::Rgb colour) {
    return RGB(colour.red, colour.green, colour.blue);
}

struct LabelArgs {
    HWND parent = nullptr;
    int id = 0;
    const wchar_t* text = L"";
    // Position and size in pixels at 96 DPI, scaled to `dpi`.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int dpi = 96;
    HFONT font = nullptr;
    bool centred = false;  // otherwise left-aligned
    // Once created, the label takes the size of its text in `font`.
    bool sizeToText = false;
    // With sizeToText, the right edge (96-DPI pixels) the label may not pass; 0 for none.
    int maxRight = 0;
    // An '&' in the text is shown as it is rather than underlining the next character.
    bool noPrefix = false;
};

// Creates a label with the given text and font; null when it fails.
HWND CreateLabel(const LabelArgs& args);

// Sets a label's text from the program's 8-bit text.
void SetLabelText(HWND label, std::string_view text);

struct TrackBarArgs {
    HWND parent = nullptr;
    int id = 0;
    // Position and size in pixels at 96 DPI, scaled to `dpi`.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int dpi = 96;
    bool vertical = false;  // vertical sliders have their minimum at the top
    int minimum = 0;
    int maximum = 255;
    int tickFrequency = 1;  // a tick mark every this many positions, on both sides
    int lineSize = 1;       // the arrow keys' step
    int pageSize = 2;       // the page keys' step
    int position = 0;
};

// Creates a trackbar that takes the focus with Tab; null when it fails.
HWND CreateTrackBar(const TrackBarArgs& args);

// The colours of the program's labels (static controls), answered from WM_CTLCOLORSTATIC.
class LabelColours {
  public:
    LabelColours() = default;
    LabelColours(const LabelColours&) = delete;
    LabelColours& operator=(const LabelColours&) = delete;

    // `background` of CLR_INVALID paints the label with the window's own background.
    void Add(HWND label, COLORREF background, COLORREF text);
    void SetWindowBackground(COLORREF background);
    // Result for WM_CTLCOLORSTATIC; also gives trackbars the window's background.
    HBRUSH OnCtlColor(HDC dc, HWND control);

  private:
    struct Entry {
        HWND control = nullptr;
        ScopedBrush brush;
        COLORREF background = CLR_INVALID;
        COLORREF text = 0;
    };
    std::array<Entry, 16> entries_{};
    int count_ = 0;
    ScopedBrush windowBrush_;
    COLORREF windowBackground_ = 0;
};

}  // namespace halo::win32
