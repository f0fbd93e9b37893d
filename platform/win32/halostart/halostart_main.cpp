// Halostart: starts the alternative pipeline's two programs, hides their windows and closes them
// when it ends and around system suspend.

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include "halostart/halostart_app.h"
#include "platform/win32/halostart/halostart_window.h"
#include "platform/win32/halostart/win32_launcher_platform.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // The shell may hand a request to COM components, which want a single-threaded apartment.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    halostart::win32::Win32LauncherPlatform platform;
    halostart::HalostartApp app(platform);
    int exit_code;
    {
        halostart::win32::HalostartWindow window(instance, platform, app);
        exit_code = window.Run();
    }
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return exit_code;
}
