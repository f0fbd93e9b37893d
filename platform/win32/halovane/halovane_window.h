#pragma once
// Halovane's main window on Win32: the controls, the frame timer, the notification-area icon
// and sounds behind HalovanePlatform. The screen is read by GdiCapture.

#include <windows.h>

#include <array>
#include <string>

#include "halovane/halovane_app.h"
#include "halovane/halovane_platform.h"
#include "halovane/halovane_window_layout.h"
#include "link/led_output.h"
#include "platform/win32/common/controls.h"
#include "platform/win32/common/scoped_gdi.h"
#include "platform/win32/common/win32_dialogs.h"
#include "platform/win32/halovane/tick_stats.h"

namespace halovane::win32 {

class HalovaneWindow : public HalovanePlatform, public halo::OutputNotices {
  public:
    explicit HalovaneWindow(HINSTANCE instance);
    ~HalovaneWindow() override = default;
    HalovaneWindow(const HalovaneWindow&) = delete;
    HalovaneWindow& operator=(const HalovaneWindow&) = delete;

    // Creates the window and its controls (hidden) and places the notification-area icon.
    bool Create();
    // Binds the app whose handlers the window's events run.
    void Attach(HalovaneApp& app) { app_ = &app; }
    // Shows the window unless start-up asked to keep it hidden.
    void ShowAfterCreate();
    HWND Handle() const { return window_; }
    // Every message of the window (see halo::win32::OwnedWindowProc).
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    TickStats& Stats() { return stats_; }

    // HalovanePlatform.
    void ShowError(std::string_view caption, std::string_view text) override;
    void SetLabelText(ValueLabel label, std::string_view text) override;
    void ShowSliderPosition(Slider bar, int position) override;
    void SetFrameTimer(bool enabled, std::uint16_t intervalMs) override;
    bool PlaySoundFile(const char* path) override;
    void KeepMainWindowHiddenAtStart() override;
    void MinimizeApplication() override;
    void RestoreApplication() override;
    void ShowMainWindow() override;
    void BringApplicationToFront() override;
    void CloseMainWindow() override;
    void SetTrayIconVisible(bool visible) override;
    void HideToTray() override;

    // OutputNotices: the LED output's state in the tray icon's tooltip.
    void ControllerState(State state, std::string_view detail) override;

  private:
    void CreateControls();
    void CreateFixedLabels();
    void CreateValueLabels();
    void CreateTrackBars();
    // The font the layout names: the window's, or one of the two big ones.
    HFONT FontFor(const layout::Font& font) const;

    // One handler per message.
    LRESULT OnTaskbarCreated();
    LRESULT OnTimer(WPARAM timerId);
    LRESULT OnCommand(WPARAM wParam);
    LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam);
    LRESULT OnSize(WPARAM kind);
    LRESULT OnTrayCallback(LPARAM lParam);
    LRESULT OnPowerBroadcast(WPARAM code);
    LRESULT OnDestroy();
    void OnTrackBarScroll(HWND bar);
    void AddTrayIcon();
    void RemoveTrayIcon();

    HINSTANCE instance_;
    HWND window_ = nullptr;
    HalovaneApp* app_ = nullptr;
    int dpi_ = 96;
    halo::win32::ScopedFont windowFont_;
    halo::win32::ScopedFont bigFont_;
    halo::win32::ScopedFont bigUnderlinedFont_;
    HICON icon_ = nullptr;
    HICON smallIcon_ = nullptr;
    halo::win32::LabelColours colours_;
    halo::win32::Win32Dialogs dialogs_;
    std::array<HWND, 5> valueLabels_{};  // in ValueLabel's order
    std::array<HWND, 5> trackBars_{};
    HWND closeLabel_ = nullptr;     // "x"
    HWND minimizeLabel_ = nullptr;  // "__"
    bool hideAtStart_ = false;
    bool trayVisible_ = false;
    bool trayAdded_ = false;
    std::wstring tip_;  // the tray icon's tooltip: the LED output's state, empty while it sends
    UINT taskbarCreatedMessage_ = 0;
    TickStats stats_;
};

}  // namespace halovane::win32
