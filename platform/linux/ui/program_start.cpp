/*
 * Handles the command line of the Linux Qt programs: --help and --version answered before any
 * application object exists, the check of --port, --monitor and unknown arguments, the usage text,
 * and the program's name, icon and translation. AnswerEarly drops single-dash options and checks
 * the rest with ParseCommandLine, returning -1 to go on, 0 after help or version, or
 * kBadCommandLineExit. Once QApplication exists, main parses again with ParseCommandLine and
 * reports a failure through ReportBadCommandLine.
 */
#include "platform/linux/ui/program_start.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QString>

#include <cstdio>
#include <optional>
#include <vector>

#include "link/controller_text.h"
#include "link/driver_choice.h"
#include "platform/linux/ui/shown_text.h"
#include "platform/linux/ui/translation.h"

namespace halo::qt {

namespace {

constexpr std::string_view kPortOption = "--port";
constexpr std::string_view kMonitorOption = "--monitor";
constexpr std::string_view kMonitorOptionWithValue = "--monitor=";

// A text of a ProgramInfo (marked with QT_TRANSLATE_NOOP in kProgramStartContext, and
// zero-terminated as a literal is) in the user's language.
QString Translated(std::string_view text) {
    // An empty text gives a null QString, so a program without details or summary adds nothing
    // there.
    return text.empty() ? QString()
                        : QCoreApplication::translate(kProgramStartContext, text.data());
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Reads --monitor NAME and --monitor=NAME as --port PATH is read: the last one counts, and one
// that is the last argument, has an empty name or is followed by another option leaves the
// name missing (false).
bool ParseMonitor(int argc, const char* const* argv, std::string_view& monitor) {
    bool missing = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            break;
        }
        std::string_view name;
        if (argument == kMonitorOption) {
            // A value must be non-empty and not start with '-', so "--monitor --port x" leaves the
            // name empty.
            if (i + 1 < argc && argv[i + 1][0] != '\0' && argv[i + 1][0] != '-') {
                name = argv[++i];
            }
        } else if (StartsWith(argument, kMonitorOptionWithValue)) {
            name = argument.substr(kMonitorOptionWithValue.size());
        } else {
            continue;
        }
        // One missing name makes the result false even when a later one is given: "--monitor=
        // --monitor DP-1" sets the monitor to "DP-1" yet returns false.
        missing = missing || name.empty();
        monitor = name;
    }
    return !missing;
}

}  // namespace

bool WantsHelp(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Anything after "--" is not an option, so "-- --help" does not ask for help.
        if (argument == "--") {
            return false;
        }
        if (argument == "--help" || argument == "-h") {
            return true;
        }
    }
    return false;
}

int AnswerEarly(const ProgramInfo& program, int argc, const char* const* argv) {
    if (WantsHelp(argc, argv)) {
        PrintUsage(program);
        return 0;
    }
    std::vector<const char*> ours = {argc > 0 ? argv[0] : ""};
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            // From "--" on, every argument is passed unchanged, so what follows it is judged by
            // ParseCommandLine.
            ours.insert(ours.end(), argv + i, argv + argc);
            break;
        }
        if (argument == "--version") {
            // --version is answered before any argument is checked, so a bad argument elsewhere
            // does not stop it, unless "--" comes first.
            std::printf("%.*s %s\n", static_cast<int>(program.name.size()), program.name.data(),
                        HALO_PROGRAM_VERSION);
            return 0;
        }
        // Qt has not yet taken its own options out of argv, so a single-dash argument and a
        // following non-option value are dropped: "-platform offscreen --port /dev/ttyUSB0" leaves
        // argv[0], "--port" and "/dev/ttyUSB0".
        if (argument.size() > 1 && argument[0] == '-' && argument[1] != '-') {
            if (i + 1 < argc && argv[i + 1][0] != '-') {
                ++i;  // a Qt option's value
            }
            continue;
        }
        ours.push_back(argv[i]);
    }
    const CommandLine commandLine =
        ParseCommandLine(static_cast<int>(ours.size()), ours.data(), program.takesMonitor);
    if (commandLine.valid) {
        return -1;
    }
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.name.size()), program.name.data(),
                 commandLine.error.c_str());
    return kBadCommandLineExit;
}

void PrintUsage(const ProgramInfo& program) {
    // Asked for before the application object exists: a plain core application, which needs no
    // display, carries the catalogue meanwhile.
    int argc = 1;
    char name[] = "halo";
    char* argv[] = {name, nullptr};
    // The temporary application lives until this function returns; argc and argv are locals of the
    // same scope, so they outlive it.
    std::optional<QCoreApplication> core;
    if (QCoreApplication::instance() == nullptr) {
        core.emplace(argc, argv);
        InstallTranslation();
    }
    // %1 is the name, %2 the summary and %3 the optional monitor option; arg fills by number, so
    // %3 may stand before %2 in the text.
    QString text = QCoreApplication::translate("ProgramStart", "Usage: %1 [--port PATH]%3\n%2\n\n")
                       .arg(QString::fromUtf8(program.name.data(),
                                              static_cast<qsizetype>(program.name.size())),
                            Translated(program.summary),
                            program.takesMonitor ? QStringLiteral(" [--monitor NAME]") : QString());
    text += QCoreApplication::translate(
        "ProgramStart",
        "  --port PATH     talk to the LED controller on the serial device PATH (for example\n"
        "                  /dev/ttyUSB0) through the built-in serial driver, or to another\n"
        "                  controller: adalight:PORT[@BAUD], awa:PORT[@BAUD], ddp:HOST[:PORT],\n"
        "                  wled:HOST[:PORT]\n");
    text += QString::fromUtf8(kControllerTextExamples.data(),
                              static_cast<qsizetype>(kControllerTextExamples.size()));
    if (program.takesMonitor) {
        text += QCoreApplication::translate(
            "ProgramStart",
            "  --monitor NAME  lay the zones out on the monitor NAME (as xrandr --listmonitors\n"
            "                  or the compositor names it, for example DP-1) instead of the\n"
            "                  primary one\n");
    }
    text += QCoreApplication::translate(
        "ProgramStart",
        "  --help          show this text and end\n"
        "  --version       show the version and end\n"
        "\n"
        "Without --port the program uses the FTDI D2XX library libftd2xx.so when it is\n"
        "installed, otherwise the FTDI serial ports that the system lists.\n");
    if (!program.details.empty()) {
        text += Translated(program.details) + QLatin1Char('\n');
    }
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

CommandLine ParseCommandLine(int argc, const char* const* argv, bool takesMonitor) {
    CommandLine result;
    const DriverArguments driver = ParseDriverArguments(argc, argv);
    // The driver check runs first, so a missing port path is reported before any monitor or
    // unknown-argument error.
    if (driver.state == DriverArguments::State::MissingPortPath) {
        result.valid = false;
        result.error = std::string(kMissingPortPathText);
        return result;
    }
    if (driver.state == DriverArguments::State::Port) {
        result.port = driver.port;
        // A controller text that names nothing usable is a mistake on the command line.
        if (std::string error = ParseControllerText(result.port).error; !error.empty()) {
            result.valid = false;
            result.error = std::move(error);
            return result;
        }
    }
    if (takesMonitor && !ParseMonitor(argc, argv, result.monitor)) {
        result.valid = false;
        // The monitor is cleared so a failing result carries no partly read name.
        result.monitor = {};
        result.error = std::string(kMissingMonitorNameText);
        return result;
    }
    // Anything but these options and their values is an argument the program does not take.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Without takesMonitor, --monitor falls through and is reported as an unknown argument.
        if (argument == kPortOption || (takesMonitor && argument == kMonitorOption)) {
            // Skipping the next argument relies on the checks above having rejected an option left
            // without a value.
            ++i;  // its value, checked above
            continue;
        }
        if (StartsWith(argument, "--port=") ||
            (takesMonitor && StartsWith(argument, kMonitorOptionWithValue))) {
            continue;
        }
        // A lone "--" at the end is accepted; one followed by anything reports that next argument,
        // so "-- foo" gives Unknown argument "foo".
        if (argument == "--" && i + 1 >= argc) {
            continue;
        }
        result.valid = false;
        result.error = "Unknown argument \"";
        result.error += argument == "--" ? std::string_view(argv[i + 1]) : argument;
        result.error += takesMonitor
                            ? "\"; the program takes --port PATH, --monitor NAME and --help"
                            : "\"; the program takes --port PATH and --help";
        return result;
    }
    return result;
}

std::string WithAbsolutePort(const std::string& text, const std::string& folder) {
    const ControllerText controller = ParseControllerText(text);
    // A text that fails to parse, names no device, or already names an absolute one is returned
    // unchanged.
    if (!controller.error.empty() || controller.port.empty() || controller.port.front() == '/') {
        return text;
    }
    // The device follows the kind's "name:" (none for the FTDI controller's path).
    const std::size_t at = controller.kind == ControllerKind::Ftdi ? 0 : text.find(':') + 1;
    std::string result = text;
    result.insert(at, folder + "/");
    return result;
}

void ReportBadCommandLine(const ProgramInfo& program, const CommandLine& commandLine,
                          MessageDialogs& dialogs) {
    // The terminal gets the translated message; the dialogs get the untranslated caption and text.
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.name.size()), program.name.data(),
                 TranslateShownText(commandLine.error).toUtf8().constData());
    dialogs.ShowError("Error", commandLine.error);
}

QIcon ProgramIcon() {
    return QIcon(QPixmap(QStringLiteral(":/halo/program_icon.png")));
}

void PrepareApplication(const ProgramInfo& program) {
    // Needs the application object to exist already; main calls it right after making
    // QApplication.
    InstallTranslation();
    QCoreApplication::setApplicationName(
        QString::fromUtf8(program.name.data(), static_cast<qsizetype>(program.name.size())));
    QGuiApplication::setWindowIcon(ProgramIcon());
}

}  // namespace halo::qt
