#pragma once
// Halostart's main window on Win32: a small borderless black panel with the web-address
// label and the close button, started minimised to its taskbar button.

#include <windows.h>

#include <string>

#include "halostart/halostart_app.h"
#include "platform/win32/common/scoped_gdi.h"
#include "platform/win32/halostart/win32_launcher_platform.h"

namespace halostart::win32 {

class HalostartWindow {
  public:
    HalostartWindow(HINSTANCE instance, Win32LauncherPlatform& platform, HalostartApp& app);
    ~HalostartWindow();
    HalostartWindow(const HalostartWindow&) = delete;
    HalostartWindow& operator=(const HalostartWindow&) = delete;

    // Creates the window and its controls, runs the create event, minimises the window to its
    // taskbar button and runs the message loop until the program is told to end. Returns the
    // process's exit code.
    int Run();

    // Every message of the window (see halo::win32::OwnedWindowProc).
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  private:
    bool Create();
    void CreateControls();
    void DrawCloseButton(const DRAWITEMSTRUCT& item) const;

    HINSTANCE instance_;
    Win32LauncherPlatform& platform_;
    HalostartApp& app_;
    HWND window_ = nullptr;
    HWND label1_ = nullptr;
    HWND button1_ = nullptr;
    int dpi_ = 96;
    halo::win32::ScopedFont form_font_;
    halo::win32::ScopedFont label1_font_;
    halo::win32::ScopedBrush background_;
    HCURSOR hand_cursor_ = nullptr;
    std::wstring button1_caption_;
};

}  // namespace halostart::win32
