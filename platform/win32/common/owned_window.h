#pragma once
// The programs' top-level windows: each is owned by a C++ object that receives its messages.
// Registering the window class, creating the window around a client area of a given size, and
// the thread's message loop.

#include <windows.h>

namespace halo::win32 {

// The window procedure of a window owned by an object: the object is passed as the creation
// parameter of CreateWindowExW, kept in the window's user data, and given every message through
// Owner::HandleMessage(HWND, UINT, WPARAM, LPARAM) from WM_NCCREATE on.
template <typename Owner>
LRESULT CALLBACK OwnedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (owner == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return owner->HandleMessage(window, message, wParam, lParam);
}

struct WindowClassArgs {
    const wchar_t* name = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    HCURSOR cursor = nullptr;
    // Paints the background; the class keeps it for the rest of the run.
    HBRUSH background = nullptr;
};

// Registers the class with `procedure` as its window procedure; false when it fails.
bool RegisterWindowClass(const WindowClassArgs& args, WNDPROC procedure);

// Registers a class whose windows are owned by an Owner (see OwnedWindowProc).
template <typename Owner>
bool RegisterWindowClass(const WindowClassArgs& args) {
    return RegisterWindowClass(args, &OwnedWindowProc<Owner>);
}

struct OwnedWindowArgs {
    const wchar_t* className = nullptr;
    const wchar_t* title = L"";
    DWORD style = 0;
    DWORD exStyle = 0;
    // The window's top-left corner on the screen and the size of its client area, in device
    // pixels; the frame is sized around the client area for `style` and `exStyle`.
    int left = 0;
    int top = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    HINSTANCE instance = nullptr;
};

// Creates a window of a class registered with RegisterWindowClass<Owner>, owned by `owner`, which
// receives its messages from WM_NCCREATE on (before this returns). Null when it fails.
HWND CreateOwnedWindow(const OwnedWindowArgs& args, void* owner);

template <typename Owner>
HWND CreateOwnedWindow(Owner& owner, const OwnedWindowArgs& args) {
    return CreateOwnedWindow(args, static_cast<void*>(&owner));
}

// Runs the thread's message loop until WM_QUIT arrives or GetMessageW fails. With
// `dialogWindow`, the keyboard moves the focus among that window's controls as in a dialog box
// (IsDialogMessageW); the variable is read at every message, so it may be set to null when the
// window goes. Returns WM_QUIT's exit code, or 1 when GetMessageW failed.
int RunMessageLoop(const HWND* dialogWindow = nullptr);

}  // namespace halo::win32
