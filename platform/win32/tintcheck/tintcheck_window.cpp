#include "platform/win32/tintcheck/tintcheck_window.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "platform/win32/common/trace_log.h"

namespace tintcheck::win32 {

namespace {

using halo::win32::Scale;
using halo::win32::Trace;

constexpr wchar_t kWindowClass[] = L"TintcheckMainWindow";
constexpr UINT_PTR kSendTimerId = 1;
constexpr UINT kSendIntervalMs = 1;
constexpr int kIconResource = 1;
constexpr int kSwatchId = 101;
constexpr int kFirstNumberId = 102;  // Label2 .. Label4
constexpr int kFirstTrackBarId = 201;

// The window as laid out at 96 DPI.
constexpr int kLeft = 341;
constexpr int kTop = 169;

struct Box {
    int left, top, width, height;
};
constexpr Box kSwatch = {8, 8, 473, 361};
constexpr Box kNumbers[3] = {{416, 384, 65, 37}, {416, 432, 65, 41}, {416, 488, 65, 37}};
constexpr COLORREF kNumberColours[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
constexpr Box kTrackBars[3] = {{8, 384, 401, 45}, {8, 432, 401, 45}, {8, 480, 401, 45}};
// Arrow-key and page steps: the red slider moves in tens, the others by one and two.
constexpr int kLineSize[3] = {10, 1, 1};
constexpr int kPageSize[3] = {10, 2, 2};

COLORREF SwatchColour(std::uint32_t colour) {
    // The colour value holds red in its lowest byte, as COLORREF does.
    return static_cast<COLORREF>(colour & 0xFFFFFF);
}

}  // namespace

TintcheckWindow::TintcheckWindow(HINSTANCE instance) : instance_(instance) {}

TintcheckWindow::~TintcheckWindow() {
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
    if (swatchBrush_ != nullptr) {
        DeleteObject(swatchBrush_);
    }
}

bool TintcheckWindow::Create() {
    dpi_ = halo::win32::SystemDpi();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &halo::win32::OwnedWindowProc<TintcheckWindow>;
    windowClass.hInstance = instance_;
    windowClass.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(kIconResource));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = GetSysColorBrush(COLOR_INACTIVECAPTION);
    windowClass.lpszClassName = kWindowClass;
    if (RegisterClassExW(&windowClass) == 0) {
        return false;
    }

    // The client area fits the controls: the right and bottom edges of the furthest ones.
    int right = kSwatch.left + kSwatch.width;
    int bottom = kSwatch.top + kSwatch.height;
    for (int i = 0; i < 3; ++i) {
        right = std::max({right, kNumbers[i].left + kNumbers[i].width,
                          kTrackBars[i].left + kTrackBars[i].width});
        bottom = std::max({bottom, kNumbers[i].top + kNumbers[i].height,
                           kTrackBars[i].top + kTrackBars[i].height});
    }
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_TOPMOST;
    RECT frame{0, 0, Scale(right, dpi_), Scale(bottom, dpi_)};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const std::wstring title(kWindowTitle, kWindowTitle + sizeof kWindowTitle - 1);
    window_ = CreateWindowExW(exStyle, kWindowClass, title.c_str(), style, Scale(kLeft, dpi_),
                              Scale(kTop, dpi_), frame.right - frame.left, frame.bottom - frame.top,
                              nullptr, nullptr, instance_, this);
    if (window_ == nullptr) {
        return false;
    }
    CreateControls();
    return true;
}

void TintcheckWindow::CreateControls() {
    font_ = halo::win32::CreatePixelFont({L"Arial Narrow", 32, true, false, RUSSIAN_CHARSET}, dpi_);
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    colours_.SetWindowBackground(GetSysColor(COLOR_INACTIVECAPTION));

    // The tab order follows creation: the red slider first.
    for (int i = 0; i < 3; ++i) {
        const Box& box = kTrackBars[i];
        HWND bar = CreateWindowExW(
            0, TRACKBAR_CLASSW, L"",
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_HORZ | TBS_BOTH | TBS_AUTOTICKS,
            Scale(box.left, dpi_), Scale(box.top, dpi_), Scale(box.width, dpi_),
            Scale(box.height, dpi_), window_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstTrackBarId + i)), instance_,
            nullptr);
        SendMessageW(bar, TBM_SETRANGEMIN, FALSE, 0);
        SendMessageW(bar, TBM_SETRANGEMAX, FALSE, 255);
        SendMessageW(bar, TBM_SETTICFREQ, 2, 0);
        SendMessageW(bar, TBM_SETLINESIZE, 0, kLineSize[i]);
        SendMessageW(bar, TBM_SETPAGESIZE, 0, kPageSize[i]);
        SendMessageW(bar, TBM_SETPOS, TRUE, 0);
        trackBars_[i] = bar;
    }
    swatch_ = halo::win32::CreateLabel(window_, kSwatchId, L"", kSwatch.left, kSwatch.top,
                                       kSwatch.width, kSwatch.height, dpi_, font_, false, false);
    swatchBrush_ = CreateSolidBrush(swatchColour_);
    for (int i = 0; i < 3; ++i) {
        const Box& box = kNumbers[i];
        numbers_[i] = halo::win32::CreateLabel(window_, kFirstNumberId + i, L"0", box.left, box.top,
                                               box.width, box.height, dpi_, font_, true, false);
        colours_.Add(numbers_[i], kNumberColours[i], RGB(0, 0, 0));
    }
    SetFocus(trackBars_[0]);
}

LRESULT TintcheckWindow::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window_ == nullptr) {
        window_ = window;  // messages arrive before CreateWindowExW returns
    }
    switch (message) {
        case WM_TIMER:
            if (wParam == kSendTimerId && form_ != nullptr) {
                form_->Timer1Timer();
            }
            return 0;
        case WM_HSCROLL:
            // Only the red slider has a change handler; the others go out with the next tick.
            if (reinterpret_cast<HWND>(lParam) == trackBars_[0] && form_ != nullptr) {
                const int position =
                    static_cast<int>(SendMessageW(trackBars_[0], TBM_GETPOS, 0, 0));
                if (position != lastRedPosition_) {
                    lastRedPosition_ = position;
                    form_->TrackBar1Change();
                }
            }
            return 0;
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            if (reinterpret_cast<HWND>(lParam) == swatch_) {
                SetBkColor(dc, swatchColour_);
                return reinterpret_cast<LRESULT>(swatchBrush_);
            }
            return reinterpret_cast<LRESULT>(
                colours_.OnCtlColor(dc, reinterpret_cast<HWND>(lParam)));
        }
        case WM_DESTROY:
            KillTimer(window_, kSendTimerId);
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

void TintcheckWindow::ShowError(std::string_view caption, std::string_view text) {
    dialogs_.ShowError(caption, text);
}

int TintcheckWindow::TrackBarPosition(ColourBar bar) {
    return static_cast<int>(SendMessageW(trackBars_[static_cast<int>(bar)], TBM_GETPOS, 0, 0));
}

void TintcheckWindow::SetSwatchColour(std::uint32_t colour) {
    const COLORREF next = SwatchColour(colour);
    if (next == swatchColour_) {
        return;
    }
    swatchColour_ = next;
    if (swatchBrush_ != nullptr) {
        DeleteObject(swatchBrush_);
    }
    swatchBrush_ = CreateSolidBrush(next);
    InvalidateRect(swatch_, nullptr, TRUE);
    Trace("swatch %06lX", static_cast<unsigned long>(colour));
}

void TintcheckWindow::SetLabelText(NumberLabel label, std::string_view text) {
    HWND control = numbers_[static_cast<int>(label)];
    char current[16] = {};
    GetWindowTextA(control, current, sizeof current);
    if (std::string_view(current) != text) {
        halo::win32::SetLabelText(control, text);
    }
}

void TintcheckWindow::SetSendTimer(bool enabled) {
    if (enabled) {
        SetTimer(window_, kSendTimerId, kSendIntervalMs, nullptr);
    } else {
        KillTimer(window_, kSendTimerId);
    }
}

void TintcheckWindow::CloseMainWindow() {
    Trace("close requested");
    PostMessageW(window_, WM_CLOSE, 0, 0);
}

}  // namespace tintcheck::win32
