// Halozones: the zone editor. Shows the zones of config.txt over a picture of the primary
// screen and runs the message loop, with the editor's keyboard shortcuts, until it closes.

#include <windows.h>

#include <commctrl.h>

#include "common/trace_events.h"
#include "platform/win32/halozones/zone_editor_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    static halozones::win32::ZoneEditorWindow editor(instance);
    if (!editor.Create()) {
        return 1;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (editor.PreTranslate(message) ||
            TranslateAcceleratorW(editor.Handle(), editor.Accelerators(), &message) != 0) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    halo::TraceExit();
    return 0;
}
