// halovane-zones: the zone editor. Opens full screen on the monitor Halovane reads, over a
// picture of it, with the 14 zones of Halovane's config.txt to move, resize and save, and the
// LEDs of the selected zone to light.

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <string>

#include "common/trace_events.h"
#include "halozones/editor_controller.h"
#include "halozones/led_test_link.h"
#include "halozones/zone_document.h"
#include "link/driver_choice.h"
#include "platform/linux/halozones/screen_picture.h"
#include "platform/linux/halozones/zone_editor_window.h"
#include "platform/linux/screen/screen_choice.h"
#include "platform/linux/system/settings_location.h"
#include "platform/linux/ui/program_start.h"
#include "platform/linux/ui/qt_dialogs.h"

namespace {

constexpr halo::qt::ProgramInfo kProgram = {
    "halovane-zones",
    QT_TRANSLATE_NOOP("ProgramStart",
                      "Places Halovane's 14 screen zones over a picture of the screen and saves "
                      "them in its config.txt."),
    QT_TRANSLATE_NOOP(
        "ProgramStart",
        "\n"
        "The editor opens the config.txt Halovane reads (the current folder's when it holds\n"
        "one, else $XDG_CONFIG_HOME/halovane/config.txt), full screen on the monitor Halovane\n"
        "reads (or the one that --monitor names). Drag a zone to move it, its edges or corners\n"
        "to resize it; the arrow keys move the selected zones by 1 %, Shift with the arrows\n"
        "resizes, Tab selects the next zone in frame order, Ctrl+Z and Ctrl+Y undo and redo,\n"
        "Ctrl+S saves (the old file is kept as config.txt.bak). \"Light the selected zone\"\n"
        "lights that zone's LEDs through the controller Halovane uses (--port PATH) while\n"
        "Halovane is not running."),
    true,
};

// The monitor the picture shows: the one --monitor names, else the primary one.
QScreen* TargetScreen(const std::string& monitor) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (!monitor.empty() && screen->name().toStdString() == monitor) {
            return screen;
        }
    }
    return QGuiApplication::primaryScreen();
}

// The monitor's size in pixels, for placing the zones when no screen source reads it.
halozones::ScreenSize PixelSize(const QScreen& screen) {
    const QSize size = screen.geometry().size() * screen.devicePixelRatio();
    return {static_cast<std::uint32_t>(size.width()), static_cast<std::uint32_t>(size.height())};
}

int FailedStart(const std::string& text, int code) {
    halo::qt::QtDialogs().ShowError("Error", text);
    halo::TraceExit();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (halo::qt::WantsHelp(argc, argv)) {
        halo::qt::PrintUsage(kProgram);
        return 0;
    }
    QApplication application(argc, argv);
    halo::qt::PrepareApplication(kProgram);
    halo::qt::QtDialogs dialogs;
    const halo::qt::CommandLine commandLine =
        halo::qt::ParseCommandLine(argc, argv, kProgram.takesMonitor);
    if (!commandLine.valid) {
        halo::qt::ReportBadCommandLine(kProgram, commandLine, dialogs);
        return halo::qt::kBadCommandLineExit;
    }
    // The same config.txt Halovane reads, found by the same rules.
    const halo::linux_layer::SettingsInputs places = halo::linux_layer::CurrentSettingsInputs(
        QCoreApplication::applicationDirPath().toStdString());
    const halo::linux_layer::SettingsPlace settings =
        halo::linux_layer::ChooseSettingsPlace(places);
    if (!settings.error.empty()) {
        return FailedStart(settings.error, 1);
    }
    std::string port(commandLine.port);
    if (!port.empty() && port.front() != '/') {
        port = places.workingFolder + "/" + port;
    }
    const std::string monitor(commandLine.monitor);
    // The screen source Halovane would choose; without one the editor still places zones.
    halo::linux_layer::ScreenChoice screen =
        halo::linux_layer::ChooseScreenSource(settings.folder, monitor);
    if (screen.unknownMonitor) {
        return FailedStart(screen.problem, halo::qt::kBadCommandLineExit);
    }
    halozones::qt::ScreenPicture picture(screen.source.get(), screen.problem);
    halozones::SystemSettingsStorage storage;
    halozones::ZoneDocument document(storage);
    document.Open(settings.folder + "/config.txt");
    QScreen* target = TargetScreen(monitor);
    if (!picture.Available()) {
        document.SetScreen(PixelSize(*target));
    }
    // The controller Halovane would use, chosen as Halovane chooses it (--port, else the vendor's
    // library or the FTDI serial ports), when an LED test first needs it.
    halozones::LedTestLink leds(
        [port](halo::MessageDialogs& reports) { return halo::ChooseDriver(reports, port); });
    int result = 0;
    {
        halozones::EditorController editor(document, leds);
        halozones::qt::ZoneEditorWindow window(editor, picture);
        window.setGeometry(target->geometry());
        window.showFullScreen();
        halo::TraceWindowShown();
        window.ReportOpenState();
        result = QApplication::exec();
    }
    if (screen.source) {
        screen.source->Close();
    }
    halo::TraceExit();
    return result;
}
