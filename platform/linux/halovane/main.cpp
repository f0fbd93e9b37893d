// Halovane: the capture program. Creates the main window (which runs the start-up sequence)
// and runs the event loop until the program is told to end.

#include <QtGui/qguiapplication_platform.h>
#include <QApplication>
#include <QGuiApplication>

#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/trace_events.h"
#include "halovane/controller_choice.h"
#include "halovane/halovane_app.h"
#include "link/device_link.h"
#include "platform/linux/halovane/halovane_window.h"
#include "platform/linux/screen/connection_loss.h"
#include "platform/linux/screen/screen_choice.h"
#include "platform/linux/system/posix_files.h"
#include "platform/linux/system/settings_location.h"
#include "platform/linux/system/termination_signal.h"
#include "platform/linux/ui/program_start.h"

namespace {

constexpr halo::qt::ProgramInfo kProgram = {
    "halovane",
    QT_TRANSLATE_NOOP("ProgramStart",
                      "Makes the LED strip behind the monitor follow the colours at the screen's "
                      "edges."),
    QT_TRANSLATE_NOOP(
        "ProgramStart",
        "\n"
        "The program reads config.txt from the current folder when it holds one, else from\n"
        "$XDG_CONFIG_HOME/halovane/ (~/.config/halovane/), which it makes from the installed\n"
        "sample on its first run. The sounds come from resource/ beside config.txt, else from\n"
        "the installed ones. It reads the screen from the X server in an X11 session; in a\n"
        "Wayland session through the compositor's screen copies (sway and other wlroots\n"
        "desktops) or else through the desktop portal, which asks once for permission.\n"
        "The zones lie on the primary monitor (X11: the RandR primary, else the first; wlroots:\n"
        "the output at 0,0, else the first; the portal: the one picked in its dialog), or on\n"
        "the one that --monitor names."),
    true,
};

// Makes the settings folder (see kProgram's details) the current folder: the core reads the
// settings file and the sounds by relative names. A port named relative to the folder the
// program was started from is made absolute first. The error text for the user's box, or empty.
std::string PrepareSettingsFolder(halo::linux_layer::SettingsPlace& settings, std::string& port) {
    const halo::linux_layer::SettingsInputs places = halo::linux_layer::CurrentSettingsInputs(
        QCoreApplication::applicationDirPath().toStdString());
    settings = halo::linux_layer::ChooseSettingsPlace(places);
    if (!settings.error.empty()) {
        return settings.error;
    }
    port = halo::qt::WithAbsolutePort(port, places.workingFolder);
    if (chdir(settings.folder.c_str()) != 0) {
        const int error = errno;
        return "Cannot open the settings folder " + settings.folder + ": " +
               halo::linux_layer::ErrnoText(error);
    }
    return {};
}

// Shows `text` in an error box and ends the program as a failed start does.
int FailedStart(halovane::qt::HalovaneWindow& window, const std::string& text, int code = 1) {
    window.ShowError("Error", text);
    halo::TraceExit();
    return code;
}

// What the end of the display must release: the open device (a D2XX device stays claimed
// until it is closed; a serial port is freed with the process, but closed first all the same).
const halo::D2xxApi* openDriver = nullptr;
halo::DeviceLink* openLink = nullptr;
// The X display's name for the report, kept from the start ($DISPLAY).
std::string displayName;
QtMessageHandler qtMessages = nullptr;
xcb_connection_t* qtConnection = nullptr;

// The one policy for a display, a compositor or a stream that went away for good: nothing can
// be shown or read any more, and Qt and Xlib would end the process from inside their own code
// (Qt with a warning and exit(), which runs the destructors of objects whose windows are gone).
// The program ends here instead, on the first report from anyone (Qt, or the screen source
// through connection_loss.h): the device closed, `line` on stderr, the exit in the trace and a
// failure exit code, without running destructors. Later reports, from other threads, wait for
// that end.
[[noreturn]] void EndForLostConnection(const std::string& line) {
    static std::atomic_flag ending = ATOMIC_FLAG_INIT;
    if (ending.test_and_set()) {
        for (;;) {
            pause();
        }
    }
    if (openDriver != nullptr && openLink != nullptr && openLink->DeviceHandle != nullptr &&
        openDriver->Close != nullptr) {
        openDriver->Close(openLink->DeviceHandle);
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    halo::TraceExit();
    _exit(1);
}

// Qt reports the loss of its own connection as a warning before it ends the process.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (qtConnection != nullptr && xcb_connection_has_error(qtConnection) != 0) {
        EndForLostConnection(halo::linux_layer::X11DisplayLostLine(displayName));
    }
    if (qtMessages != nullptr) {
        qtMessages(type, context, text);
    }
}

// Takes over the end of the display from Qt and from the screen source.
void EndCleanlyWhenTheDisplayGoes() {
    if (const char* name = std::getenv("DISPLAY")) {
        displayName = name;
    }
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
        qtConnection = x11->connection();
    }
    qtMessages = qInstallMessageHandler(OnQtMessage);
    halo::linux_layer::SetConnectionLossHandler(EndForLostConnection);
}

// The options the program was started with, for the "Start at login" entry.
std::vector<std::string> StartArguments(const std::string& port, std::string_view monitor) {
    std::vector<std::string> arguments;
    if (!port.empty()) {
        arguments.insert(arguments.end(), {"--port", port});
    }
    if (!monitor.empty()) {
        arguments.insert(arguments.end(), {"--monitor", std::string(monitor)});
    }
    return arguments;
}

// Binds the app to the window; the event loop also watches between ticks what the screen
// source asks it to (the X11 connection while the screen stands still, the wlroots one while
// its probes follow the damage). `kill` (and the zone editor's restart after a save) ends the
// program as its "x" does.
void AttachApp(halovane::qt::HalovaneWindow& window, halovane::HalovaneApp& app,
               halo::linux_layer::BetweenTicksWatch* watch) {
    window.Attach(app);
    window.WatchBetweenTicks(watch);
    halo::linux_layer::CallOnTerminationSignal([&window, &app] {
        window.EndOnSignal();
        app.OnCloseClicked();
        // A shutdown already under way (its box open) ends all the same.
        if (!window.CloseRequested()) {
            QCoreApplication::exit(0);
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (const int code = halo::qt::AnswerEarly(kProgram, argc, argv); code >= 0) {
        return code;
    }
    QApplication application(argc, argv);
    halo::qt::PrepareApplication(kProgram);
    // The program lives in the notification area: a hidden window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // Program-wide state, alive for the whole run; the window's widgets are made by Create and
    // destroyed by Destroy, inside the application object's life.
    static halovane::qt::HalovaneWindow window;
    EndCleanlyWhenTheDisplayGoes();
    const halo::qt::CommandLine commandLine =
        halo::qt::ParseCommandLine(argc, argv, kProgram.takesMonitor);
    if (!commandLine.valid) {
        halo::qt::ReportBadCommandLine(kProgram, commandLine, window);
        return halo::qt::kBadCommandLineExit;
    }
    static std::string port(commandLine.port);
    halo::linux_layer::SettingsPlace settings;
    if (const std::string error = PrepareSettingsFolder(settings, port); !error.empty()) {
        return FailedStart(window, error);
    }
    window.SetSoundFolder(settings.soundFolder);
    window.SetStartArguments(StartArguments(port, commandLine.monitor));
    // Without a screen to read the program would only send black frames: it says why and ends.
    // X11, wlroots screen copies or the desktop portal, whichever reads this session's screen.
    // An unknown --monitor name is a start-up mistake, as a bad option is.
    static halo::linux_layer::ScreenChoice screen =
        halo::linux_layer::ChooseScreenSource(settings.folder, std::string(commandLine.monitor));
    if (!screen.source) {
        return FailedStart(window, screen.problem,
                           screen.unknownMonitor ? halo::qt::kBadCommandLineExit : 1);
    }
    // --port, else the "Controller" setting: the FTDI controller as before, or an LED output.
    const halo::D2xxApi* driver = halo::ControllerDriver(port, false, window, &window);
    if (driver == nullptr) {
        halo::TraceExit();
        return 1;
    }
    static halo::DeviceLink link(*driver, window);
    openDriver = driver;
    openLink = &link;
    static halovane::HalovaneApp app(window, *screen.source, link, screen.recovery);

    window.Create();
    AttachApp(window, app, screen.watch);
    window.StartPowerEvents();
    app.OnStart();
    window.ShowAfterCreate();

    int result = 0;
    if (!window.CloseRequested()) {
        result = QApplication::exec();
    }
    window.Destroy();
    // Closed inside the application object's life: the portal's session ends over D-Bus.
    screen.source->Close();
    halo::TraceExit();
    return result;
}
