#pragma once
// Halostart's platform on Win32: the shell, Sleep, the current directory and window messages.

#include <windows.h>

#include <string>

#include "halostart/launcher_platform.h"

namespace halostart::win32 {

class Win32LauncherPlatform final : public LauncherPlatform {
  public:
    // The launcher's main window: the shell's owner for the web address, and what
    // CloseMainWindow closes.
    void SetMainWindow(HWND window) { main_window_ = window; }
    // Called when the main window receives WM_DESTROY: from then on CloseMainWindow has
    // nothing left to do.
    void MainWindowDestroying() { main_window_destroying_ = true; }

    void ShellOpen(ShellOwner owner, const std::string& file, ShowCommand show) override;
    void Sleep(unsigned milliseconds) override;
    std::string CurrentDirectory() override;
    WindowHandle FindTopLevelWindow(const std::string& title) override;
    void ShowWindow(WindowHandle window, ShowCommand show) override;
    void PostCloseRequest(WindowHandle window) override;
    // Ends the message loop once the running handler has returned; the main window is then
    // destroyed, which runs its destroy event.
    void CloseMainWindow() override;

  private:
    HWND main_window_ = nullptr;
    bool main_window_destroying_ = false;
    bool quit_posted_ = false;
};

}  // namespace halostart::win32
