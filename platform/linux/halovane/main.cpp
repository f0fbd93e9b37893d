// Halovane: the capture program. Creates the main window (which runs the start-up sequence)
// and runs the event loop until the program is told to end.

#include <QApplication>

#include <string>

#include "capture/halovane_form.h"
#include "common/trace_events.h"
#include "link/device_link.h"
#include "link/driver_choice.h"
#include "platform/linux/common/program_start.h"
#include "platform/linux/halovane/halovane_window.h"

namespace {

constexpr halo::qt::ProgramInfo kProgram = {
    "halovane",
    "Makes the LED strip behind the monitor follow the colours at the screen's edges.",
    "\n"
    "The program reads config.txt and the sounds under resource/ from the current folder,\n"
    "and needs an X11 session to read the screen.",
};

}  // namespace

int main(int argc, char** argv) {
    if (halo::qt::WantsHelp(argc, argv)) {
        halo::qt::PrintUsage(kProgram);
        return 0;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(
        QString::fromUtf8(kProgram.name.data(), static_cast<qsizetype>(kProgram.name.size())));
    QApplication::setWindowIcon(halo::qt::ProgramIcon());
    // The program lives in the notification area: a hidden window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // Program-wide state, alive for the whole run; the window's widgets are made by Create and
    // destroyed by Destroy, inside the application object's life.
    static halovane::qt::HalovaneWindow window;
    const halo::qt::CommandLine commandLine = halo::qt::ParseCommandLine(argc, argv);
    if (!commandLine.valid) {
        halo::qt::ReportBadCommandLine(kProgram, commandLine, window);
        return halo::qt::kBadCommandLineExit;
    }
    // Without a screen to read the program would only send black frames: it says why and ends.
    const std::string captureError = window.OpenCapture();
    if (!captureError.empty()) {
        window.ShowError("Error", captureError);
        halo::TraceExit();
        return 1;
    }
    static const halo::D2xxApi driver = halo::ChooseDriver(window, commandLine.port);
    static halo::DeviceLink link(driver, window);
    static halovane::TForm1 form(window, link);

    window.Create();
    window.Attach(form);
    window.StartPowerEvents();
    form.OnCreate();
    window.ShowAfterCreate();

    int result = 0;
    if (!window.CloseRequested()) {
        result = QApplication::exec();
    }
    window.Destroy();
    halo::TraceExit();
    return result;
}
