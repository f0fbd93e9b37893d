#include "halostart/halostart_app.h"

namespace halostart {

std::string ProgramWindowTitle(std::string_view directory, std::string_view program) {
    std::string title(directory);
    // At a drive root the directory text already ends in a backslash ("C:\"); a second one
    // would give "C:\\boblightd.exe", which is not the started program's path and so never
    // matches its window's title.
    if (title.empty() || title.back() != '\\') {
        title += '\\';
    }
    title += program;
    return title;
}

void HalostartApp::Start() {
    StartApp();
}

void HalostartApp::WebAddressClicked() {
    platform_.ShellOpen(ShellOwner::MainWindow, std::string(kWebAddress), ShowCommand::ShowDefault);
}

void HalostartApp::CloseClicked() {
    Shutdown();
}

void HalostartApp::Shutdown() {
    PostCloseRequests();
    platform_.CloseMainWindow();
}

void HalostartApp::StartApp() {
    daemonWindow_ = StartProgram(kDaemonProgram);
    getPixelWindow_ = StartProgram(kGetPixelProgram);
}

void HalostartApp::PowerBroadcast(std::uintptr_t event_code) {
    if (event_code == kPowerSuspend) {
        PostCloseRequests();
    } else if (event_code == kPowerResumeSuspend) {
        StartApp();
    }
}

WindowHandle HalostartApp::StartProgram(std::string_view program) {
    platform_.ShellOpen(ShellOwner::None, std::string(program), ShowCommand::Show);
    platform_.Sleep(kStartWaitMilliseconds);
    const WindowHandle window =
        platform_.FindTopLevelWindow(ProgramWindowTitle(platform_.CurrentDirectory(), program));
    // A program that was not found keeps no window to hide.
    if (window != kNoWindow) {
        platform_.ShowWindow(window, ShowCommand::Hide);
    }
    return window;
}

// A program whose window was never found gets no request: posting to "no window" would put the
// close request into the launcher's own message queue instead of reaching nobody.
void HalostartApp::RequestClose(WindowHandle window) {
    if (window != kNoWindow) {
        platform_.PostCloseRequest(window);
    }
}

void HalostartApp::PostCloseRequests() {
    RequestClose(daemonWindow_);
    RequestClose(getPixelWindow_);
}

}  // namespace halostart
