#include "platform/win32/common/gui.h"

#include <string>

namespace halo::win32 {

int SystemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? dpi : 96;
}

int Scale(int length, int dpi) {
    return MulDiv(length, dpi, 96);
}

HFONT CreatePixelFont(const PixelFont& font, int dpi) {
    // A negative height asks for that character height (cell height less internal leading).
    return CreateFontW(-Scale(font.pixelHeight, dpi), 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL,
                       FALSE, font.underline ? TRUE : FALSE, FALSE, font.charset,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, font.face);
}

LabelColours::~LabelColours() {
    for (int i = 0; i < count_; ++i) {
        if (entries_[i].brush != nullptr) {
            DeleteObject(entries_[i].brush);
        }
    }
    if (windowBrush_ != nullptr) {
        DeleteObject(windowBrush_);
    }
}

void LabelColours::Add(HWND label, COLORREF background, COLORREF text) {
    if (count_ >= static_cast<int>(entries_.size())) {
        return;
    }
    Entry& entry = entries_[count_++];
    entry.control = label;
    entry.background = background;
    entry.text = text;
    entry.brush = background == CLR_INVALID ? nullptr : CreateSolidBrush(background);
}

void LabelColours::SetWindowBackground(COLORREF background) {
    if (windowBrush_ != nullptr) {
        DeleteObject(windowBrush_);
    }
    windowBackground_ = background;
    windowBrush_ = CreateSolidBrush(background);
}

HBRUSH LabelColours::OnCtlColor(HDC dc, HWND control) {
    for (int i = 0; i < count_; ++i) {
        const Entry& entry = entries_[i];
        if (entry.control != control) {
            continue;
        }
        SetTextColor(dc, entry.text);
        if (entry.brush != nullptr) {
            SetBkColor(dc, entry.background);
            return entry.brush;
        }
        break;
    }
    SetBkColor(dc, windowBackground_);
    return windowBrush_;
}

HWND CreateLabel(HWND parent, int id, const wchar_t* text, int left, int top, int width, int height,
                 int dpi, HFONT font, bool centred, bool sizeToText) {
    const DWORD style = WS_CHILD | WS_VISIBLE | SS_NOTIFY | (centred ? SS_CENTER : SS_LEFT);
    HWND label = CreateWindowExW(0, L"STATIC", text, style, Scale(left, dpi), Scale(top, dpi),
                                 Scale(width, dpi), Scale(height, dpi), parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
    if (label == nullptr) {
        return nullptr;
    }
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (sizeToText) {
        HDC dc = GetDC(label);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE extent{};
        GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &extent);
        SelectObject(dc, old);
        ReleaseDC(label, dc);
        SetWindowPos(label, nullptr, 0, 0, extent.cx, extent.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return label;
}

void SetLabelText(HWND label, std::string_view text) {
    const std::string copy(text);
    SetWindowTextA(label, copy.c_str());
}

}  // namespace halo::win32
