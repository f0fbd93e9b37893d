#include "platform/win32/common/win32_dialogs.h"

#include <windows.h>

#include <string>

#include "platform/win32/common/trace_log.h"

namespace halo::win32 {

void Win32Dialogs::ShowError(std::string_view caption, std::string_view text) {
    const std::string captionText(caption);
    const std::string bodyText(text);
    Trace("box caption=\"%s\" text=\"%s\"", captionText.c_str(), bodyText.c_str());
    // No owner: the box is centred on the screen; task-modal so the program's windows take
    // no input while it is up. Timer and power messages are still dispatched by its loop.
    MessageBoxA(nullptr, bodyText.c_str(), captionText.c_str(),
                MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_TOPMOST | MB_SETFOREGROUND);
    Trace("box closed");
}

}  // namespace halo::win32
