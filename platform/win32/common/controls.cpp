/*
 * Creates the programs' labels and trackbars from argument structs whose geometry is in 96-DPI
 * pixels, scaling each length through Scale before CreateWindowExW. LabelColours keeps up to 16
 * labels with their colours and brushes, and the owning window answers WM_CTLCOLORSTATIC through
 * OnCtlColor. SetWindowBackground supplies the brush returned for every other control, so it is
 * called before painting starts.
 */
#include "platform/win32/common/controls.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "platform/win32/common/gui.h"

namespace halo::win32 {

namespace {

// Child windows take their control id in the menu parameter, so the id is widened to pointer size
// and passed as an HMENU.
HMENU ControlId(int id) {
    return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
}

}  // namespace

HWND CreateLabel(const LabelArgs& args) {
    // SS_NOTIFY makes the static control tell its parent when it is clicked.
    const DWORD style = WS_CHILD | WS_VISIBLE | (args.centred ? SS_CENTER : SS_LEFT) | SS_NOTIFY |
                        (args.noPrefix ? SS_NOPREFIX : 0);
    const int dpi = args.dpi;
    HWND label =
        CreateWindowExW(0, L"STATIC", args.text, style, Scale(args.left, dpi), Scale(args.top, dpi),
                        Scale(args.width, dpi), Scale(args.height, dpi), args.parent,
                        ControlId(args.id), GetModuleHandleW(nullptr), nullptr);
    if (label == nullptr) {
        return nullptr;
    }
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(args.font), FALSE);
    if (args.sizeToText) {
        const ScopedDC dc(label);
        if (dc != nullptr) {
            const ScopedSelectObject selected(dc, args.font);
            SIZE extent{};
            // The text is measured with the label's font selected into the label's own DC. For
            // example, left 10 and maxRight 110 at 144 DPI cap the width at 165 - 15 = 150 device
            // pixels. When the DC or the measurement fails, the label keeps its given size.
            if (GetTextExtentPoint32W(dc, args.text, static_cast<int>(std::wcslen(args.text)),
                                      &extent)) {
                int width = extent.cx;
                if (args.maxRight != 0) {
                    width = std::min<int>(width, Scale(args.maxRight, dpi) - Scale(args.left, dpi));
                }
                SetWindowPos(label, nullptr, 0, 0, width, extent.cy,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
        }
    }
    return label;
}

void SetLabelText(HWND label, std::string_view text) {
    // The view need not end in a NUL, so it is copied to get a terminated string.
    const std::string copy(text);
    SetWindowTextA(label, copy.c_str());
}

HWND CreateTrackBar(const TrackBarArgs& args) {
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_BOTH | TBS_AUTOTICKS |
                        (args.vertical ? TBS_VERT : TBS_HORZ);
    const int dpi = args.dpi;
    HWND bar =
        CreateWindowExW(0, TRACKBAR_CLASSW, L"", style, Scale(args.left, dpi), Scale(args.top, dpi),
                        Scale(args.width, dpi), Scale(args.height, dpi), args.parent,
                        ControlId(args.id), GetModuleHandleW(nullptr), nullptr);
    if (bar == nullptr) {
        return nullptr;
    }
    // The range and steps are sent without redrawing. The position comes last, with a redraw, so
    // that it is placed within the new range.
    SendMessageW(bar, TBM_SETRANGEMIN, FALSE, args.minimum);
    SendMessageW(bar, TBM_SETRANGEMAX, FALSE, args.maximum);
    SendMessageW(bar, TBM_SETTICFREQ, args.tickFrequency, 0);
    SendMessageW(bar, TBM_SETLINESIZE, 0, args.lineSize);
    SendMessageW(bar, TBM_SETPAGESIZE, 0, args.pageSize);
    SendMessageW(bar, TBM_SETPOS, TRUE, args.position);
    return bar;
}

void LabelColours::Add(HWND label, COLORREF background, COLORREF text) {
    // Once all 16 entries are taken, further labels are ignored and get the window's colours.
    if (count_ >= static_cast<int>(entries_.size())) {
        return;
    }
    Entry& entry = entries_[count_++];
    entry.control = label;
    entry.background = background;
    entry.text = text;
    entry.brush.Reset(background == CLR_INVALID ? nullptr : CreateSolidBrush(background));
}

void LabelColours::SetWindowBackground(COLORREF background) {
    windowBackground_ = background;
    windowBrush_.Reset(CreateSolidBrush(background));
}

HBRUSH LabelColours::OnCtlColor(HDC dc, HWND control) {
    for (int i = 0; i < count_; ++i) {
        const Entry& entry = entries_[i];
        if (entry.control != control) {
            continue;
        }
        SetTextColor(dc, entry.text);
        // A label added with CLR_INVALID gets its text colour set but falls through to the window
        // background below.
        if (entry.brush != nullptr) {
            SetBkColor(dc, entry.background);
            return entry.brush;
        }
        break;
    }
    SetBkColor(dc, windowBackground_);
    return windowBrush_;
}

}  // namespace halo::win32
