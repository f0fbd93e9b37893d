// Halovane: the capture program. Creates the main window (which runs the start-up sequence)
// and runs the event loop until the program is told to end.

#include <QApplication>

#include <unistd.h>

#include <cerrno>
#include <string>

#include "capture/halovane_app.h"
#include "common/trace_events.h"
#include "link/device_link.h"
#include "link/driver_choice.h"
#include "platform/linux/halovane/halovane_window.h"
#include "platform/linux/screen/screen_choice.h"
#include "platform/linux/system/posix_files.h"
#include "platform/linux/system/settings_location.h"
#include "platform/linux/ui/program_start.h"
#include "platform/linux/ui/translation.h"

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
        "desktops) or else through the desktop portal, which asks once for permission."),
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
    if (!port.empty() && port.front() != '/') {
        port = places.workingFolder + "/" + port;
    }
    if (chdir(settings.folder.c_str()) != 0) {
        const int error = errno;
        return "Cannot open the settings folder " + settings.folder + ": " +
               halo::linux_layer::ErrnoText(error);
    }
    return {};
}

// Shows `text` in an error box and ends the program as a failed start does.
int FailedStart(halovane::qt::HalovaneWindow& window, const std::string& text) {
    window.ShowError("Error", text);
    halo::TraceExit();
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (halo::qt::WantsHelp(argc, argv)) {
        halo::qt::PrintUsage(kProgram);
        return 0;
    }
    QApplication application(argc, argv);
    halo::qt::InstallTranslation();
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
    static std::string port(commandLine.port);
    halo::linux_layer::SettingsPlace settings;
    if (const std::string error = PrepareSettingsFolder(settings, port); !error.empty()) {
        return FailedStart(window, error);
    }
    window.SetSoundFolder(settings.soundFolder);
    // Without a screen to read the program would only send black frames: it says why and ends.
    // X11, wlroots screen copies or the desktop portal, whichever reads this session's screen.
    static halo::linux_layer::ScreenChoice screen =
        halo::linux_layer::ChooseScreenSource(settings.folder);
    if (!screen.source) {
        return FailedStart(window, screen.problem);
    }
    static const halo::D2xxApi driver = halo::ChooseDriver(window, port);
    static halo::DeviceLink link(driver, window);
    static halovane::HalovaneApp form(window, *screen.source, link);

    window.Create();
    window.Attach(form);
    window.StartPowerEvents();
    form.OnStart();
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
