// Tintcheck: sends the colour chosen with three sliders to the LED controller, again and
// again, as the colour of the first three zones.

#include <QApplication>

#include "common/trace_events.h"
#include "halovane/controller_choice.h"
#include "link/device_link.h"
#include "platform/linux/tintcheck/tintcheck_window.h"
#include "platform/linux/ui/program_start.h"
#include "tintcheck/tintcheck_app.h"

namespace {

constexpr halo::qt::ProgramInfo kProgram = {
    "tintcheck",
    QT_TRANSLATE_NOOP("ProgramStart",
                      "Sends one test colour, chosen with three sliders, to the LED controller."),
    "",
};

}  // namespace

int main(int argc, char** argv) {
    if (const int code = halo::qt::AnswerEarly(kProgram, argc, argv); code >= 0) {
        return code;
    }
    QApplication application(argc, argv);
    halo::qt::PrepareApplication(kProgram);

    // Program-wide state, alive for the whole run; the window's widgets are made by Create and
    // destroyed by Destroy, inside the application object's life.
    static tintcheck::qt::TintcheckWindow window;
    const halo::qt::CommandLine commandLine = halo::qt::ParseCommandLine(argc, argv);
    if (!commandLine.valid) {
        halo::qt::ReportBadCommandLine(kProgram, commandLine, window);
        return halo::qt::kBadCommandLineExit;
    }
    // --port, else the "Controller" setting of config.txt in the current folder: the FTDI
    // controller as before, or an LED output whose every LED shows the test colour.
    const halo::D2xxApi* driver = halo::ControllerDriver(commandLine.port, true, window, nullptr);
    if (driver == nullptr) {
        halo::TraceExit();
        return 1;
    }
    static halo::DeviceLink link(*driver, window);
    static tintcheck::TintcheckApp app(window, link);

    window.Create();
    window.Attach(app);
    app.Start();
    window.Show();

    int result = 0;
    if (!window.CloseRequested()) {
        result = QApplication::exec();
    }
    window.Destroy();
    halo::TraceExit();
    return result;
}
