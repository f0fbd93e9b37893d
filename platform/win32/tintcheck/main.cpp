// Tintcheck: sends the colour chosen with three sliders to the LED controller, again and
// again, as the colour of the first three zones.

#include <windows.h>

#include <commctrl.h>

#include "common/trace_events.h"
#include "halovane/controller_choice.h"
#include "link/device_link.h"
#include "platform/win32/common/owned_window.h"
#include "platform/win32/tintcheck/tintcheck_window.h"
#include "tintcheck/tintcheck_app.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    static tintcheck::win32::TintcheckWindow window(instance);
    // The "Controller" setting: the FTDI controller through ftd2xx.dll as before, or an LED
    // output whose every LED shows the test colour. A setting that cannot be used is told in a box
    // and the program ends.
    const halo::D2xxApi* driver = halo::ControllerDriver({}, true, window, nullptr);
    if (driver == nullptr) {
        halo::TraceExit();
        return 1;
    }
    static halo::DeviceLink link(*driver, window);
    static tintcheck::TintcheckApp app(window, link);

    if (!window.Create()) {
        return 1;
    }
    window.Attach(app);
    app.Start();
    ShowWindow(window.Handle(), SW_SHOW);
    UpdateWindow(window.Handle());

    // The sliders take the keyboard focus in turn with Tab, as in a dialog box.
    const HWND handle = window.Handle();
    halo::win32::RunMessageLoop(&handle);
    halo::TraceExit();
    return 0;
}
