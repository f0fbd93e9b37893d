/*
 * Builds Halovane's always-on-top main window with its labels and five sliders, and keeps the
 * window's tray icon and frame timer in step with the application object app_. Create loads the
 * icons, registers the class, makes the window and controls, and adds the tray icon.
 * ShowAfterCreate then shows the window unless KeepMainWindowHiddenAtStart was called first.
 * HandleMessage sends timer ticks, label clicks, slider moves, tray clicks and power events on to
 * app_ whenever one is set, and colours the labels through colours_. The tray state is kept in two
 * fields, trayVisible_ for whether the icon is wanted and trayAdded_ for whether it was actually
 * added, so a shell restart can bring the icon back.
 */
#include "platform/win32/halovane/halovane_window.h"

#include <commctrl.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "common/trace_events.h"
#include "halovane/halovane_window_layout.h"
#include "link/led_output_driver.h"
#include "platform/win32/common/gui.h"
#include "platform/win32/common/owned_window.h"

namespace halovane::win32 {

namespace {

// WM_DEVICECHANGE's events (dbt.h): a device arrived; the system's devices changed.
constexpr WPARAM kDeviceArrival = 0x8000;
constexpr WPARAM kDeviceNodesChanged = 0x0007;

namespace layout = halovane::layout;
using halo::win32::Scale;
using halo::win32::ToColorRef;

constexpr wchar_t kWindowClass[] = L"HalovaneMainWindow";
// SetFrameTimer, OnTimer and OnDestroy share this id; only ticks with this id reach the app.
constexpr UINT_PTR kFrameTimerId = 1;
// WM_APP + 1 lies in the range the application keeps for itself, so it cannot clash with system
// messages. The shell sends it for tray-icon mouse events, with the mouse message in lParam's low
// word.
constexpr UINT kTrayCallbackMessage = WM_APP + 1;
constexpr UINT kTrayIconId = 1;
constexpr int kIconResource = 1;

// Control ids: the nine labels are 101 .. 109 in the layout's numbering, the five sliders
// 201 .. 205 in tab order.
constexpr int kFirstLabel = 101;
// Roles count from 1, hence the -1: role 1 gets 101 and role 9 gets 109.
constexpr int kCloseLabel = kFirstLabel + static_cast<int>(layout::LabelRole::Close) - 1;
constexpr int kMinimizeLabel = kFirstLabel + static_cast<int>(layout::LabelRole::Minimize) - 1;
// Value label i gets 105 + i, so the five of them take 105 to 109.
constexpr int kFirstValueLabel = kFirstLabel + 4;  // the value labels, in ValueLabel's order
// Slider i gets 201 + i, although OnTrackBarScroll finds a slider by its handle, not by its id.
constexpr int kFirstTrackBar = 201;

}  // namespace

HalovaneWindow::HalovaneWindow(HINSTANCE instance) : instance_(instance) {}

bool HalovaneWindow::Create() {
    // dpi_ is read before anything is sized, because the window, the fonts and the controls all
    // scale with it.
    dpi_ = halo::win32::SystemDpi();
    // Both icons stay in their fields, for the class and later for the tray icon, which prefers
    // the small one.
    icon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                          GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                                          LR_DEFAULTCOLOR));
    smallIcon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kIconResource),
                                               IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));

    if (!halo::win32::RegisterWindowClass<HalovaneWindow>({
            .name = kWindowClass,
            .instance = instance_,
            .icon = icon_,
            .smallIcon = smallIcon_,
            .cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)),  // IDC_HAND
            .background = CreateSolidBrush(ToColorRef(layout::kWindowBackground)),
        })) {
        return false;
    }

    // A fixed dialog frame with a close box only, always on top.
    const std::wstring caption(kApplicationTitle, kApplicationTitle + sizeof kApplicationTitle - 1);
    // Position and size come from the layout, scaled for dpi_; WS_EX_APPWINDOW gives the popup a
    // taskbar button.
    window_ = halo::win32::CreateOwnedWindow(
        *this, {
                   .className = kWindowClass,
                   .title = caption.c_str(),
                   .style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
                   .exStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST | WS_EX_APPWINDOW,
                   .left = Scale(layout::kWindow.left, dpi_),
                   .top = Scale(layout::kWindow.top, dpi_),
                   .clientWidth = Scale(layout::kWindow.width, dpi_),
                   .clientHeight = Scale(layout::kWindow.height, dpi_),
                   .instance = instance_,
               });
    if (window_ == nullptr) {
        return false;
    }
    // The shell broadcasts this registered message when it rebuilds the taskbar. A result of 0
    // means registration failed, and HandleMessage checks for that so message 0 is never mistaken
    // for it.
    taskbarCreatedMessage_ = RegisterWindowMessageW(L"TaskbarCreated");
    CreateControls();
    // The icon is shown from the moment the window exists.
    SetTrayIconVisible(true);
    return true;
}

void HalovaneWindow::CreateControls() {
    using halo::win32::CreatePixelFont;
    // Every font uses the same face; only the height, weight and underline differ, and each font
    // is scaled for dpi_.
    const auto makeFont = [this](const layout::Font& font) {
        return CreatePixelFont(
            {L"MS Sans Serif", font.pixelHeight, font.bold, font.underline, DEFAULT_CHARSET}, dpi_);
    };
    windowFont_ = makeFont(layout::kWindowFont);
    bigFont_ = makeFont(layout::kBigFont);
    bigUnderlinedFont_ = makeFont(layout::kBigUnderlinedFont);
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont_.Get()), FALSE);
    colours_.SetWindowBackground(ToColorRef(layout::kWindowBackground));
    CreateFixedLabels();
    CreateValueLabels();
    CreateTrackBars();
}

HFONT HalovaneWindow::FontFor(const layout::Font& font) const {
    // Picks a font by height alone: anything as tall as kBigFont gets the big or the big
    // underlined font, and everything else gets the window font, whatever its bold flag.
    if (font.pixelHeight == layout::kBigFont.pixelHeight) {
        return font.underline ? bigUnderlinedFont_.Get() : bigFont_.Get();
    }
    return windowFont_.Get();
}

void HalovaneWindow::CreateFixedLabels() {
    const COLORREF black = ToColorRef(layout::kBlack);
    for (const layout::FixedLabel& fixed : layout::kFixedLabels) {
        const std::wstring text = halo::win32::Widen(fixed.text);
        HWND label = halo::win32::CreateLabel({.parent = window_,
                                               .id = kFirstLabel + static_cast<int>(fixed.role) - 1,
                                               .text = text.c_str(),
                                               .left = fixed.box.left,
                                               .top = fixed.box.top,
                                               .width = fixed.box.width,
                                               .height = fixed.box.height,
                                               .dpi = dpi_,
                                               .font = FontFor(fixed.font),
                                               .centred = fixed.centred,
                                               .sizeToText = fixed.sizeToText});
        // CLR_INVALID marks a label with no background of its own. The text is the layout's black,
        // or else the system window-text colour.
        colours_.Add(
            label, fixed.hasBackground ? ToColorRef(fixed.background) : CLR_INVALID,
            fixed.textColour == layout::TextColour::Black ? black : GetSysColor(COLOR_WINDOWTEXT));
        if (fixed.role == layout::LabelRole::Close) {
            closeLabel_ = label;
        } else if (fixed.role == layout::LabelRole::Minimize) {
            minimizeLabel_ = label;
        }
    }
}

void HalovaneWindow::CreateValueLabels() {
    const COLORREF black = ToColorRef(layout::kBlack);
    // The value labels start empty. SetLabelText fills them later by ValueLabel index, which
    // indexes valueLabels_ directly.
    for (int i = 0; i < 5; ++i) {
        const layout::ValueLabel& value = layout::kValueLabels[i];
        valueLabels_[i] = halo::win32::CreateLabel({.parent = window_,
                                                    .id = kFirstValueLabel + i,
                                                    .text = L"",
                                                    .left = value.box.left,
                                                    .top = value.box.top,
                                                    .width = value.box.width,
                                                    .height = value.box.height,
                                                    .dpi = dpi_,
                                                    .font = windowFont_,
                                                    .centred = true});
        colours_.Add(valueLabels_[i],
                     value.hasBackground ? ToColorRef(value.background) : CLR_INVALID, black);
    }
}

void HalovaneWindow::CreateTrackBars() {
    for (int i = 0; i < 5; ++i) {
        const layout::TrackBar& design = layout::kTrackBars[i];
        // Each slider starts at its layout position; the range, the tick spacing and the step
        // sizes are shared by all five.
        trackBars_[i] =
            halo::win32::CreateTrackBar({.parent = window_,
                                         .id = kFirstTrackBar + i,
                                         .left = design.box.left,
                                         .top = design.box.top,
                                         .width = design.box.width,
                                         .height = design.box.height,
                                         .dpi = dpi_,
                                         .vertical = design.vertical,
                                         .minimum = layout::kTrackBarMinimum,
                                         .maximum = layout::kTrackBarMaximum,
                                         .tickFrequency = layout::kTrackBarTickFrequency,
                                         .lineSize = layout::kTrackBarLineSize,
                                         .pageSize = layout::kTrackBarPageSize,
                                         .position = design.position});
    }
}

void HalovaneWindow::ShowAfterCreate() {
    // Comes after Create. When KeepMainWindowHiddenAtStart was called first, only the tray icon
    // added in Create is seen.
    if (!hideAtStart_) {
        ShowWindow(window_, SW_SHOW);
        UpdateWindow(window_);
        halo::TraceWindowShown();
    } else {
        halo::TraceWindowHiddenAtStart();
    }
}

LRESULT HalovaneWindow::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window_ == nullptr) {
        window_ = window;  // messages arrive before CreateWindowExW returns
    }
    // Checked before the switch, because the registered message's number is only known at run time
    // and cannot be a case label.
    if (message == taskbarCreatedMessage_ && taskbarCreatedMessage_ != 0) {
        return OnTaskbarCreated();
    }
    switch (message) {
        case WM_TIMER:
            return OnTimer(wParam);
        case WM_COMMAND:
            return OnCommand(wParam);
        case WM_HSCROLL:
        case WM_VSCROLL:
            // lParam holds the sending slider's handle; the window's own scroll bars send 0, and
            // those messages are ignored.
            if (lParam != 0) {
                OnTrackBarScroll(reinterpret_cast<HWND>(lParam));
            }
            return 0;
        case WM_CTLCOLORSTATIC:
            // colours_ picks the colours and the brush from the label's handle.
            return reinterpret_cast<LRESULT>(
                colours_.OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
        case WM_SETCURSOR:
            return OnSetCursor(wParam, lParam);
        case WM_SIZE:
            return OnSize(wParam);
        case kTrayCallbackMessage:
            return OnTrayCallback(lParam);
        case WM_POWERBROADCAST:
            return OnPowerBroadcast(wParam);
        case WM_DEVICECHANGE:
            // A device arrived (a port among them): a controller Halovane waits for is tried
            // at the next tick. Nothing happens when it does not wait.
            if (wParam == kDeviceArrival || wParam == kDeviceNodesChanged) {
                halo::RetryControllerNow();
            }
            // TRUE is returned for every device event, including the ones not acted on.
            return TRUE;
        case WM_DESTROY:
            return OnDestroy();
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

LRESULT HalovaneWindow::OnTaskbarCreated() {
    // The shell has restarted: the icon comes back if it is meant to be visible.
    trayAdded_ = false;
    if (trayVisible_) {
        AddTrayIcon();
    }
    return 0;
}

LRESULT HalovaneWindow::OnTimer(WPARAM timerId) {
    if (timerId == kFrameTimerId && app_ != nullptr) {
        // stats_ brackets the app's work on each tick. Ticks that arrive before an app is set are
        // dropped.
        stats_.BeginTick();
        app_->OnTick();
        stats_.EndTick();
    }
    return 0;
}

LRESULT HalovaneWindow::OnCommand(WPARAM wParam) {
    // Only clicks on the close and minimise labels count; clicks on other labels are ignored.
    if (HIWORD(wParam) == STN_CLICKED && app_ != nullptr) {
        if (LOWORD(wParam) == kCloseLabel) {
            app_->OnCloseClicked();
        } else if (LOWORD(wParam) == kMinimizeLabel) {
            app_->OnMinimiseClicked();
        }
    }
    return 0;
}

LRESULT HalovaneWindow::OnSetCursor(WPARAM wParam, LPARAM lParam) {
    // The hand pointer over the window's background and its labels; the sliders keep their own.
    HWND under = reinterpret_cast<HWND>(wParam);
    // The sliders keep their own cursor through DefWindowProcW. Elsewhere only the client hit-test
    // gets the hand, so the caption and frame keep the system cursors.
    for (HWND bar : trackBars_) {
        if (under == bar) {
            return DefWindowProcW(window_, WM_SETCURSOR, wParam, lParam);
        }
    }
    if (LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));
        return TRUE;
    }
    return DefWindowProcW(window_, WM_SETCURSOR, wParam, lParam);
}

LRESULT HalovaneWindow::OnSize(WPARAM kind) {
    // Restoring or resizing does nothing here, and the tray icon stays after a restore.
    if (kind == SIZE_MINIMIZED) {
        // Minimising sends the program to the notification area.
        ShowWindow(window_, SW_HIDE);
        halo::TraceWindowMinimizedToTray();
        SetTrayIconVisible(true);
    }
    return 0;
}

LRESULT HalovaneWindow::OnTrayCallback(LPARAM lParam) {
    // Only the left button's release counts, so one click makes one call.
    if (LOWORD(lParam) == WM_LBUTTONUP && app_ != nullptr) {
        app_->OnTrayIconClicked();
    }
    return 0;
}

LRESULT HalovaneWindow::OnPowerBroadcast(WPARAM code) {
    halo::TracePower(static_cast<std::uint32_t>(code));
    if (code == kPowerResume) {
        halo::RetryControllerNow();  // a controller lost during the sleep is tried at once
    }
    // The app hears of every power event, after any controller retry.
    if (app_ != nullptr) {
        app_->OnPowerBroadcast(static_cast<std::uint32_t>(code));
    }
    return 0;
}

LRESULT HalovaneWindow::OnDestroy() {
    // The tray icon is identified by this window and kTrayIconId, so it is removed while window_
    // is still valid. The timer is stopped so that no tick reaches a window being destroyed.
    RemoveTrayIcon();
    KillTimer(window_, kFrameTimerId);
    PostQuitMessage(0);
    return 0;
}

void HalovaneWindow::OnTrackBarScroll(HWND bar) {
    for (int i = 0; i < 5; ++i) {
        if (trackBars_[i] != bar || app_ == nullptr) {
            continue;
        }
        const auto id = static_cast<Slider>(i);
        const int position = static_cast<int>(SendMessageW(bar, TBM_GETPOS, 0, 0));
        // Finds the slider by its handle, and its index is the Slider value. The app is told only
        // when the position differs from the one it holds, so a scroll message that leaves the
        // thumb where it was makes no call.
        if (position != app_->SliderPosition(id)) {
            app_->OnSliderMoved(id, position);
        }
        return;
    }
}

void HalovaneWindow::ShowError(std::string_view caption, std::string_view text) {
    dialogs_.ShowError(caption, text);
}

void HalovaneWindow::SetLabelText(ValueLabel label, std::string_view text) {
    halo::win32::SetLabelText(valueLabels_[static_cast<int>(label)], text);
}

void HalovaneWindow::ShowSliderPosition(Slider bar, int position) {
    // TRUE redraws the slider at once; the app's own positioning is not reported back as a move.
    SendMessageW(trackBars_[static_cast<int>(bar)], TBM_SETPOS, TRUE, position);
}

void HalovaneWindow::SetFrameTimer(bool enabled, std::uint16_t intervalMs) {
    // Calling again with the same id replaces the running timer's interval; a zero interval or
    // false stops it. SetTimer returns 0 on failure, which is turned into an exception.
    if (enabled && intervalMs != 0) {
        if (SetTimer(window_, kFrameTimerId, intervalMs, nullptr) == 0) {
            throw std::runtime_error("Not enough timers available");
        }
        halo::TraceTimerOn(intervalMs);
    } else {
        KillTimer(window_, kFrameTimerId);
        halo::TraceTimerOff();
    }
}

bool HalovaneWindow::PlaySoundFile(const char* path) {
    // SND_FILENAME without SND_ASYNC plays synchronously, so the call returns only once the sound
    // has ended; it returns false if the file could not be played.
    const bool played = PlaySoundA(path, nullptr, SND_FILENAME) != FALSE;
    halo::TraceSound(path, played);
    return played;
}

void HalovaneWindow::KeepMainWindowHiddenAtStart() {
    hideAtStart_ = true;
}

void HalovaneWindow::MinimizeApplication() {
    // A visible window is minimised, and the WM_SIZE that follows hides it and shows the tray
    // icon; a hidden window only gets the tray icon.
    if (IsWindowVisible(window_)) {
        ShowWindow(window_, SW_MINIMIZE);
    } else {
        SetTrayIconVisible(true);
    }
}

void HalovaneWindow::RestoreApplication() {
    // Only a minimised window is restored; a hidden one stays hidden until ShowMainWindow.
    if (IsIconic(window_)) {
        ShowWindow(window_, SW_RESTORE);
    }
}

void HalovaneWindow::ShowMainWindow() {
    ShowWindow(window_, SW_SHOW);
    halo::TraceWindowShown();
}

void HalovaneWindow::BringApplicationToFront() {
    SetForegroundWindow(window_);
    BringWindowToTop(window_);
}

void HalovaneWindow::CloseMainWindow() {
    // Closing the main window ends the application once the running handler has returned;
    // the window itself is destroyed after the message loop.
    halo::TraceCloseRequested();
    PostQuitMessage(0);
}

void HalovaneWindow::HideToTray() {
    ShowWindow(window_, SW_HIDE);
    halo::TraceWindowHidden();
}

void HalovaneWindow::SetTrayIconVisible(bool visible) {
    // The wish is recorded even if adding fails, so a later TaskbarCreated tries again.
    trayVisible_ = visible;
    if (visible) {
        AddTrayIcon();
    } else {
        RemoveTrayIcon();
    }
}

void HalovaneWindow::AddTrayIcon() {
    // Returns when the icon is already added, so repeated calls from OnSize and
    // MinimizeApplication still leave one icon.
    if (trayAdded_) {
        return;
    }
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kTrayIconId;
    data.uFlags = NIF_ICON | NIF_MESSAGE;
    data.uCallbackMessage = kTrayCallbackMessage;
    // Falls back to the large icon when the small one did not load.
    data.hIcon = smallIcon_ != nullptr ? smallIcon_ : icon_;
    // A tip only once the LED output has one: the icon is added as before until then.
    if (!tip_.empty()) {
        data.uFlags |= NIF_TIP;
        // data starts zeroed and at most the size minus one characters are copied, so the tip
        // always ends in a terminator and a longer one is cut short.
        tip_.copy(data.szTip, std::size(data.szTip) - 1);
    }
    trayAdded_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    halo::TraceTrayAdd(trayAdded_);
}

void HalovaneWindow::ControllerState(State state, std::string_view detail) {
    std::string text;
    // Any other state leaves text empty, which clears the tip.
    if (state == State::Waiting) {
        text = "Waiting for the LED controller";
    } else if (state == State::Refused) {
        text = "The LED controller does not answer: " + std::string(detail);
    }
    halo::TraceTrayTip(text);
    // The tip is plain ASCII or the system's own words: widened byte by byte where it is ASCII.
    tip_.assign(text.begin(), text.end());
    // Before the icon exists only tip_ changes, and AddTrayIcon picks it up later. NIM_MODIFY with
    // only NIF_TIP leaves the icon and callback as they were.
    if (trayAdded_) {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = window_;
        data.uID = kTrayIconId;
        data.uFlags = NIF_TIP;
        tip_.copy(data.szTip, std::size(data.szTip) - 1);
        Shell_NotifyIconW(NIM_MODIFY, &data);
    }
}

void HalovaneWindow::RemoveTrayIcon() {
    // Returns when nothing was added, so a second call, or OnDestroy when no icon was added, sends
    // no delete.
    if (!trayAdded_) {
        return;
    }
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kTrayIconId;
    Shell_NotifyIconW(NIM_DELETE, &data);
    trayAdded_ = false;
    halo::TraceTrayRemoved();
}

}  // namespace halovane::win32
