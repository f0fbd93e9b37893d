#pragma once
// What the Linux programs share at start: the command line (--port PATH, --monitor NAME, --help)
// and the program's own icon.

#include <QIcon>

#include <string>
#include <string_view>

#include "common/message_dialogs.h"

namespace halo::qt {

// The exit code of a program started with a command line it does not take.
inline constexpr int kBadCommandLineExit = 2;

// The catalogue context of the usage text; a program's summary and details are marked with
// QT_TRANSLATE_NOOP("ProgramStart", ...).
inline constexpr char kProgramStartContext[] = "ProgramStart";

struct ProgramInfo {
    std::string_view name;      // the command's name, e.g. "halovane"
    std::string_view summary;   // one line: what the program does (a literal)
    std::string_view details;   // further lines of the usage text (a literal; may be empty)
    bool takesMonitor = false;  // whether the program takes --monitor NAME
};

// True when the arguments ask for the usage text (--help or -h, before any "--"). Looked at
// before the application object exists, so that --help works without a display.
bool WantsHelp(int argc, const char* const* argv);
// Answers --help and --version and refuses a command line the program does not take, before the
// application object exists (so before any window or device): prints the usage text or the
// version, or one line naming the wrong argument on standard error. Returns the exit code (0
// after the usage text or the version, kBadCommandLineExit after a refusal), or -1 when the
// program goes on. Arguments with a single
// dash (and the value after one) are Qt's and are left for it to take.
int AnswerEarly(const ProgramInfo& program, int argc, const char* const* argv);
// Writes the usage text to standard output, in the user's language.
void PrintUsage(const ProgramInfo& program);

struct CommandLine {
    bool valid = true;
    std::string_view port;     // --port PATH; empty when not given
    std::string_view monitor;  // --monitor NAME; empty when not given
    std::string error;         // why the command line is not valid
};

// What the command line reports when --monitor lacks its name.
inline constexpr std::string_view kMissingMonitorNameText =
    "--monitor needs the name of a monitor, for example --monitor DP-1";

// Reads the program's arguments once Qt has taken its own: --port PATH or --port=PATH, and with
// `takesMonitor` --monitor NAME or --monitor=NAME (the last one of each counts; a missing name
// is refused as a missing path is), nothing else.
CommandLine ParseCommandLine(int argc, const char* const* argv, bool takesMonitor = false);

// `text` (a --port text) with its serial device made absolute against `folder` when it is
// relative; network controllers and absolute paths are kept as they are.
std::string WithAbsolutePort(const std::string& text, const std::string& folder);

// Reports an invalid command line: on standard error and in an error box captioned "Error", in
// the user's language.
// The caller then ends with kBadCommandLineExit.
void ReportBadCommandLine(const ProgramInfo& program, const CommandLine& commandLine,
                          MessageDialogs& dialogs);

// The icon built into the program (the same picture as its Windows icon).
QIcon ProgramIcon();

// Readies the application object just made: the user's language, the program's name and its
// icon for every window.
void PrepareApplication(const ProgramInfo& program);

}  // namespace halo::qt
