/*
 * Puts the colour test on screen: one topmost window holding three sliders, the colour swatch and
 * a number label under each slider, and sends the colour out on a timer. Create registers the
 * class, makes the window and builds the controls. Everything that follows arrives through
 * HandleMessage. Each timer tick and each move of the red slider is passed to the attached
 * TintcheckApp. The app drives the window back through the TintcheckPlatform methods: it reads the
 * slider positions, repaints the swatch, rewrites the labels, switches the timer and closes the
 * window. Until Attach is called, ticks and slider moves are dropped.
 */
#include "platform/win32/tintcheck/tintcheck_window.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "common/trace_events.h"
#include "platform/win32/common/gui.h"
#include "platform/win32/common/owned_window.h"
#include "tintcheck/tintcheck_window_layout.h"

namespace tintcheck::win32 {

namespace {

namespace layout = tintcheck::layout;
using halo::win32::Scale;
using halo::win32::ToColorRef;

constexpr wchar_t kWindowClass[] = L"TintcheckMainWindow";
constexpr UINT_PTR kSendTimerId = 1;
// Windows raises timer intervals below its minimum up to that minimum, so the send cycle runs
// about as often as the system allows rather than every millisecond.
constexpr UINT kSendIntervalMs = 1;
constexpr int kIconResource = 1;
constexpr int kSwatchId = 101;
constexpr int kFirstNumberId = 102;  // Label2 .. Label4
constexpr int kFirstTrackBarId = 201;

// Only the low 24 bits are kept; for example 0x12345678 becomes 0x345678, which is red 0x78, green
// 0x56 and blue 0x34.
COLORREF SwatchColour(std::uint32_t colour) {
    // The colour value holds red in its lowest byte, as COLORREF does.
    return static_cast<COLORREF>(colour & 0xFFFFFF);
}

}  // namespace

TintcheckWindow::TintcheckWindow(HINSTANCE instance) : instance_(instance) {}

// Fails if the class cannot be registered or the window cannot be made. Controls are built only
// once the window exists. The DPI read here scales both the window and every control.
bool TintcheckWindow::Create() {
    dpi_ = halo::win32::SystemDpi();
    if (!halo::win32::RegisterWindowClass<TintcheckWindow>({
            .name = kWindowClass,
            .instance = instance_,
            .icon = LoadIconW(instance_, MAKEINTRESOURCEW(kIconResource)),
            .cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)),  // IDC_ARROW
            .background = GetSysColorBrush(COLOR_INACTIVECAPTION),
        })) {
        return false;
    }

    constexpr layout::ClientSize kClient = layout::ClientAreaSize();
    const std::wstring title(kWindowTitle, kWindowTitle + sizeof kWindowTitle - 1);
    // Position and client size are layout units scaled to the system DPI. WS_EX_TOPMOST keeps the
    // test window above other windows.
    window_ = halo::win32::CreateOwnedWindow(
        *this,
        {
            .className = kWindowClass,
            .title = title.c_str(),
            .style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
            .exStyle = WS_EX_TOPMOST,
            .left = Scale(layout::kWindowLeft, dpi_),
            .top = Scale(layout::kWindowTop, dpi_),
            .clientWidth = Scale(kClient.width, dpi_),
            .clientHeight = Scale(kClient.height, dpi_),
            .instance = instance_,
        });
    if (window_ == nullptr) {
        return false;
    }
    CreateControls();
    return true;
}

void TintcheckWindow::CreateControls() {
    // The font is kept in font_ for the window's lifetime, because the swatch and the labels are
    // given this same font.
    font_ = halo::win32::CreatePixelFont(
        {L"Arial Narrow", layout::kFontPixelHeight, true, false, RUSSIAN_CHARSET}, dpi_);
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
    // This matches the class background brush, so the labels drawn through colours_ sit on the
    // same colour as the window.
    colours_.SetWindowBackground(GetSysColor(COLOR_INACTIVECAPTION));

    // The tab order follows creation: the red slider first.
    for (int i = 0; i < 3; ++i) {
        const layout::Box& box = layout::kTrackBars[i];
        trackBars_[i] =
            halo::win32::CreateTrackBar({.parent = window_,
                                         .id = kFirstTrackBarId + i,
                                         .left = box.left,
                                         .top = box.top,
                                         .width = box.width,
                                         .height = box.height,
                                         .dpi = dpi_,
                                         .minimum = layout::kTrackBarMinimum,
                                         .maximum = layout::kTrackBarMaximum,
                                         .tickFrequency = layout::kTrackBarTickFrequency,
                                         .lineSize = layout::kLineSize[i],
                                         .pageSize = layout::kPageSize[i],
                                         .position = 0});
    }
    swatch_ = halo::win32::CreateLabel({.parent = window_,
                                        .id = kSwatchId,
                                        .text = L"",
                                        .left = layout::kSwatch.left,
                                        .top = layout::kSwatch.top,
                                        .width = layout::kSwatch.width,
                                        .height = layout::kSwatch.height,
                                        .dpi = dpi_,
                                        .font = font_});
    // The swatch starts out black, from the initial swatchColour_, until the app sets a colour.
    swatchBrush_.Reset(CreateSolidBrush(swatchColour_));
    for (int i = 0; i < 3; ++i) {
        const layout::Box& box = layout::kNumbers[i];
        numbers_[i] = halo::win32::CreateLabel({.parent = window_,
                                                .id = kFirstNumberId + i,
                                                .text = L"0",
                                                .left = box.left,
                                                .top = box.top,
                                                .width = box.width,
                                                .height = box.height,
                                                .dpi = dpi_,
                                                .font = font_,
                                                .centred = true});
        // Each number label gets its own text colour from the layout, in slider order, on a black
        // background.
        colours_.Add(numbers_[i], ToColorRef(layout::kNumberColours[i]), RGB(0, 0, 0));
    }
    // The red slider starts with the keyboard focus, so the arrow keys move it without a click
    // first.
    SetFocus(trackBars_[0]);
}

LRESULT TintcheckWindow::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // DefWindowProcW below is called with window_, so window_ must be set before any message
    // reaches that call.
    if (window_ == nullptr) {
        window_ = window;  // messages arrive before CreateWindowExW returns
    }
    switch (message) {
        case WM_TIMER:
            if (wParam == kSendTimerId && app_ != nullptr) {
                app_->SendCycle();
            }
            return 0;
        case WM_HSCROLL:
            // Only the red slider has a change handler; the others go out with the next tick.
            if (reinterpret_cast<HWND>(lParam) == trackBars_[0] && app_ != nullptr) {
                const int position =
                    static_cast<int>(SendMessageW(trackBars_[0], TBM_GETPOS, 0, 0));
                // Dragging the slider sends several notifications. For example, a drag from 0 to 5
                // ends with a notification still at 5; it matches lastRedPosition_, so
                // RedSliderMoved runs only once per new position.
                if (position != lastRedPosition_) {
                    lastRedPosition_ = position;
                    app_->RedSliderMoved();
                }
            }
            return 0;
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            // The swatch is a blank label, so it is filled with its own brush in the chosen
            // colour, and SetBkColor gives the same colour behind any text.
            if (reinterpret_cast<HWND>(lParam) == swatch_) {
                SetBkColor(dc, swatchColour_);
                return reinterpret_cast<LRESULT>(swatchBrush_.Get());
            }
            return reinterpret_cast<LRESULT>(
                colours_.OnCtlColor(dc, reinterpret_cast<HWND>(lParam)));
        }
        case WM_DESTROY:
            // The timer is stopped so that no tick reaches the app after the window is gone.
            // PostQuitMessage then ends the message loop in WinMain.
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

int TintcheckWindow::SliderPosition(ColourBar bar) {
    return static_cast<int>(SendMessageW(trackBars_[static_cast<int>(bar)], TBM_GETPOS, 0, 0));
}

void TintcheckWindow::SetSwatchColour(std::uint32_t colour) {
    const COLORREF next = SwatchColour(colour);
    // The app sets the colour on every tick; when the colour has not changed, this skips making a
    // new brush, repainting the swatch and writing a trace.
    if (next == swatchColour_) {
        return;
    }
    swatchColour_ = next;
    swatchBrush_.Reset(CreateSolidBrush(next));
    InvalidateRect(swatch_, nullptr, TRUE);
    halo::TraceSwatch(colour);
}

void TintcheckWindow::SetLabelText(NumberLabel label, std::string_view text) {
    HWND control = numbers_[static_cast<int>(label)];
    char current[16] = {};
    // The label is rewritten only when its text differs, which avoids redrawing it on every tick.
    // GetWindowTextA keeps at most 15 characters, so a text of 16 or more never compares equal and
    // is set on every call.
    GetWindowTextA(control, current, sizeof current);
    if (std::string_view(current) != text) {
        halo::win32::SetLabelText(control, text);
    }
}

void TintcheckWindow::SetSendTimer(bool enabled) {
    if (enabled) {
        // SetTimer with an id already in use replaces that timer, so enabling the timer twice
        // leaves a single timer running.
        SetTimer(window_, kSendTimerId, kSendIntervalMs, nullptr);
    } else {
        KillTimer(window_, kSendTimerId);
    }
}

void TintcheckWindow::CloseMainWindow() {
    halo::TraceCloseRequested();
    // Posting rather than sending lets the current handler return first; the close then comes back
    // through the message loop as WM_CLOSE.
    PostMessageW(window_, WM_CLOSE, 0, 0);
}

}  // namespace tintcheck::win32
