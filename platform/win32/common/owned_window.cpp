/*
 * Registers window classes and creates top-level windows whose frame is sized around a wanted
 * client area, passing the owning object through to the window procedure. RunMessageLoop then
 * pumps the thread's messages until WM_QUIT.
 */
#include "platform/win32/common/owned_window.h"

namespace halo::win32 {

bool RegisterWindowClass(const WindowClassArgs& args, WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = args.instance;
    windowClass.hIcon = args.icon;
    windowClass.hIconSm = args.smallIcon;
    windowClass.hCursor = args.cursor;
    windowClass.hbrBackground = args.background;
    windowClass.lpszClassName = args.name;
    return RegisterClassExW(&windowClass) != 0;
}

HWND CreateOwnedWindow(const OwnedWindowArgs& args, void* owner) {
    // AdjustWindowRectEx grows the client rectangle by the frame and caption of `style`, so the
    // differences taken below are the outer size.
    RECT frame{0, 0, args.clientWidth, args.clientHeight};
    AdjustWindowRectEx(&frame, args.style, FALSE, args.exStyle);
    return CreateWindowExW(args.exStyle, args.className, args.title, args.style, args.left,
                           args.top, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                           nullptr, args.instance, owner);
}

int RunMessageLoop(const HWND* dialogWindow) {
    MSG message{};
    BOOL got;
    // GetMessageW returns 0 for WM_QUIT and -1 on error; an error ends the loop with 1.
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (got == -1) {
            return 1;
        }
        // IsDialogMessageW dispatches the messages it handles itself, so those skip the
        // translation and dispatch below.
        if (dialogWindow != nullptr && *dialogWindow != nullptr &&
            IsDialogMessageW(*dialogWindow, &message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

}  // namespace halo::win32
