#include "platform/win32/halostart/win32_launcher_platform.h"

#include <shellapi.h>

namespace halostart::win32 {
namespace {

HWND ToHwnd(WindowHandle window) {
    return reinterpret_cast<HWND>(window);
}

}  // namespace

void Win32LauncherPlatform::ShellOpen(ShellOwner owner, const std::string& file, ShowCommand show) {
    const HWND owner_window = owner == ShellOwner::MainWindow ? main_window_ : nullptr;
    // The result is not examined: a program that cannot be started simply shows no window.
    ShellExecuteA(owner_window, "open", file.c_str(), nullptr, nullptr, static_cast<int>(show));
}

void Win32LauncherPlatform::Sleep(unsigned milliseconds) {
    ::Sleep(milliseconds);
}

std::string Win32LauncherPlatform::CurrentDirectory() {
    char buffer[261];
    const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    // 0 is a failure; a value of the buffer's size or more is the size a longer directory
    // would need, and then the buffer holds nothing usable.
    if (length == 0 || length >= sizeof buffer) {
        return {};
    }
    return std::string(buffer, length);
}

WindowHandle Win32LauncherPlatform::FindTopLevelWindow(const std::string& title) {
    return reinterpret_cast<WindowHandle>(FindWindowA(nullptr, title.c_str()));
}

void Win32LauncherPlatform::ShowWindow(WindowHandle window, ShowCommand show) {
    ::ShowWindow(ToHwnd(window), static_cast<int>(show));
}

void Win32LauncherPlatform::PostCloseRequest(WindowHandle window) {
    PostMessageA(ToHwnd(window), WM_CLOSE, 0, 0);
}

void Win32LauncherPlatform::CloseMainWindow() {
    if (main_window_destroying_ || quit_posted_) {
        return;
    }
    quit_posted_ = true;
    PostQuitMessage(0);
}

}  // namespace halostart::win32
