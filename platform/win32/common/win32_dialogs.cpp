#include "platform/win32/common/win32_dialogs.h"

#include <windows.h>

#include <string>

#include "common/trace_events.h"

namespace halo::win32 {

void Win32Dialogs::ShowError(std::string_view caption, std::string_view text) {
    const std::string captionText(caption);
    const std::string bodyText(text);
    // The log shows what the box shows: the texts up to any embedded NUL.
    halo::TraceBoxShown(captionText.c_str(), bodyText.c_str());
    // No owner: the box is centred on the screen; task-modal so the program's windows take
    // no input while it is up. Timer and power messages are still dispatched by its loop.
    MessageBoxA(nullptr, bodyText.c_str(), captionText.c_str(),
                MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_TOPMOST | MB_SETFOREGROUND);
    halo::TraceBoxClosed();
}

}  // namespace halo::win32
