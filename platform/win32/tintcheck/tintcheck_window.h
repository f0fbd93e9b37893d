/*
 * Declares the Win32 side of Tintcheck: the class implements TintcheckPlatform for TintcheckApp
 * and routes the window's messages to the app. Create must succeed before Attach, as WinMain calls
 * them, and the platform calls need the controls that Create builds.
 */
#pragma once
// Tintcheck's window on Win32: the swatch, the three sliders and their numbers, and the send
// timer behind TintcheckPlatform.

#include <windows.h>

#include <array>

#include "platform/win32/common/controls.h"
#include "platform/win32/common/scoped_gdi.h"
#include "platform/win32/common/win32_dialogs.h"
#include "tintcheck/tintcheck_app.h"
#include "tintcheck/tintcheck_platform.h"

namespace tintcheck::win32 {

class TintcheckWindow : public TintcheckPlatform {
  public:
    explicit TintcheckWindow(HINSTANCE instance);
    ~TintcheckWindow() override = default;
    TintcheckWindow(const TintcheckWindow&) = delete;
    TintcheckWindow& operator=(const TintcheckWindow&) = delete;

    bool Create();
    // The window does not own the app. Until this is called, app_ is null, and timer ticks and
    // slider moves are ignored.
    void Attach(TintcheckApp& app) { app_ = &app; }
    HWND Handle() const { return window_; }
    // Every message of the window (see halo::win32::OwnedWindowProc).
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    void ShowError(std::string_view caption, std::string_view text) override;
    int SliderPosition(ColourBar bar) override;
    void SetSwatchColour(std::uint32_t colour) override;
    void SetLabelText(NumberLabel label, std::string_view text) override;
    void SetSendTimer(bool enabled) override;
    void CloseMainWindow() override;

  private:
    void CreateControls();

    HINSTANCE instance_;
    HWND window_ = nullptr;
    TintcheckApp* app_ = nullptr;
    int dpi_ = 96;
    halo::win32::ScopedFont font_;
    HWND swatch_ = nullptr;
    halo::win32::ScopedBrush swatchBrush_;
    // This is the colour the current swatchBrush_ was made with, and it is compared against to
    // skip repeated colours.
    COLORREF swatchColour_ = RGB(0, 0, 0);
    // These are indexed by NumberLabel, and trackBars_ by ColourBar, in red, green, blue order,
    // which is also their creation order.
    std::array<HWND, 3> numbers_{};
    std::array<HWND, 3> trackBars_{};
    // This starts at 0, the red slider's initial position, so a first notification at 0 is not
    // reported as a move.
    int lastRedPosition_ = 0;
    halo::win32::LabelColours colours_;
    halo::win32::Win32Dialogs dialogs_;
};

}  // namespace tintcheck::win32
