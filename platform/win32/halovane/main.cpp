// Halovane: the capture program. Creates the main window (which runs the start-up sequence)
// and runs the message loop until the program is told to end.

#include <windows.h>

#include <commctrl.h>

#include "common/trace_events.h"
#include "halovane/controller_choice.h"
#include "halovane/halovane_app.h"
#include "link/device_link.h"
#include "platform/win32/common/owned_window.h"
#include "platform/win32/halovane/gdi_capture.h"
#include "platform/win32/halovane/halovane_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    // Program-wide state, alive for the whole run.
    static halovane::win32::HalovaneWindow window(instance);
    static halovane::win32::GdiCapture screen;
    // The "Controller" setting: the FTDI controller through ftd2xx.dll as before, or an LED
    // output. A setting that cannot be used is told in a box and the program ends.
    const halo::D2xxApi* driver = halo::ControllerDriver({}, false, window, &window);
    if (driver == nullptr) {
        halo::TraceExit();
        return 1;
    }
    static halo::DeviceLink link(*driver, window);
    static halovane::HalovaneApp app(window, screen, link);

    if (!window.Create()) {
        return 1;
    }
    window.Attach(app);
    app.OnStart();
    window.ShowAfterCreate();
    window.Stats().Started();

    halo::win32::RunMessageLoop();
    if (IsWindow(window.Handle())) {
        DestroyWindow(window.Handle());
    }
    window.Stats().WriteReport();
    halo::TraceExit();
    return 0;
}
