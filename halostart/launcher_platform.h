#pragma once
// What Halostart needs from its platform: the shell, a blocking wait, the current directory and
// a few operations on top-level windows. The Win32 layer implements it; tests use a fake.

#include <cstdint>
#include <string>

namespace halostart {

// A top-level window as the platform identifies it; 0 stands for "no window".
using WindowHandle = std::uintptr_t;
inline constexpr WindowHandle kNoWindow = 0;

// Show commands, with the values the platform's shell and window calls take.
enum class ShowCommand : int {
    Hide = 0,
    Show = 5,
    ShowDefault = 10,
};

// Whose window a shell request is made for: none, or the launcher's own main window.
enum class ShellOwner {
    None,
    MainWindow,
};

class LauncherPlatform {
  public:
    virtual ~LauncherPlatform() = default;

    // Asks the shell to open `file` (a program name or a web address) with the verb "open", no
    // parameters and no working directory. Returns at once; whether it worked is not reported.
    virtual void ShellOpen(ShellOwner owner, const std::string& file, ShowCommand show) = 0;

    // Blocks the calling thread for `milliseconds`.
    virtual void Sleep(unsigned milliseconds) = 0;

    // The process's current directory, without a trailing backslash except at a drive root
    // ("C:\"). Empty when the platform cannot report it.
    virtual std::string CurrentDirectory() = 0;

    // The first top-level window whose title equals `title` exactly (any window class), or
    // kNoWindow.
    virtual WindowHandle FindTopLevelWindow(const std::string& title) = 0;

    // Shows or hides `window`.
    virtual void ShowWindow(WindowHandle window, ShowCommand show) = 0;

    // Queues a close request (WM_CLOSE, both parameters 0) for `window` and returns at once.
    // A window that no longer exists ignores it.
    virtual void PostCloseRequest(WindowHandle window) = 0;

    // Closes the launcher's own main window, which ends the program once the running handler
    // has returned. Does nothing while the main window is already being destroyed.
    virtual void CloseMainWindow() = 0;
};

}  // namespace halostart
