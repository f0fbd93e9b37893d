#include "launcher/halostart_form.h"

namespace halostart {

WindowHandle DaemonWindow = kNoWindow;
WindowHandle GetPixelWindow = kNoWindow;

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

void TForm1::FormCreate() {
    StartApp();
}

void TForm1::Label1Click() {
    platform_.ShellOpen(ShellOwner::MainWindow, std::string(kWebAddress), ShowCommand::ShowDefault);
}

void TForm1::Button1Click() {
    FormDestroy();
}

void TForm1::FormDestroy() {
    PostCloseRequests();
    platform_.CloseMainWindow();
}

void TForm1::StartApp() {
    DaemonWindow = StartProgram(kDaemonProgram);
    GetPixelWindow = StartProgram(kGetPixelProgram);
}

void TForm1::PowerBroadcast(std::uintptr_t event_code) {
    if (event_code == kPowerSuspend) {
        PostCloseRequests();
    } else if (event_code == kPowerResumeSuspend) {
        StartApp();
    }
}

WindowHandle TForm1::StartProgram(std::string_view program) {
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
void TForm1::RequestClose(WindowHandle window) {
    if (window != kNoWindow) {
        platform_.PostCloseRequest(window);
    }
}

void TForm1::PostCloseRequests() {
    RequestClose(DaemonWindow);
    RequestClose(GetPixelWindow);
}

}  // namespace halostart
