/*
 * Builds and manages the autostart entry file. AutostartEntryPath puts it under the configuration
 * folder that ConfigHome picks, and AutostartEntryText fills a fixed entry whose Exec line
 * ExecValue assembles from the program path and arguments. EnableAutostart writes that text and
 * DisableAutostart removes the file, while AutostartEnabled reads the file's mere existence as the
 * setting. The writing and removing functions return an empty string on success and otherwise a
 * text for the user.
 */
#include "platform/linux/system/autostart_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/linux/system/posix_files.h"
#include "platform/linux/system/settings_location.h"

namespace halo::linux_layer {

namespace {

constexpr std::string_view kEntryFolder = "autostart";
constexpr std::string_view kEntryName = "halovane.desktop";

// Characters that make an Exec argument need quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// One argument of the Exec value: quoted when it is empty or holds a reserved character, "`",
// "$" and "\\" inside the quotes taking a backslash; then escaped as a string value (backslashes
// doubled) with "%" doubled (field codes).
std::string ExecArgument(std::string_view argument) {
    // Two passes: the first quotes the argument for the Exec command line, the second escapes the
    // whole quoted text as a string value; e.g. `a$b` becomes `"a\$b"` and then `"a\\$b"`, while
    // `/opt/my app` becomes `"/opt/my app"` and stays so.
    std::string quoted;
    const bool needsQuotes =
        argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
    if (needsQuotes) {
        quoted += '"';
    }
    for (const char c : argument) {
        // Inside the double quotes only these four take a backslash; other reserved characters,
        // such as a single quote, stay as they are.
        if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            quoted += '\\';
        }
        quoted += c;
    }
    if (needsQuotes) {
        quoted += '"';
    }
    std::string value;
    // This pass also sees the backslashes the first pass added, so each of them ends up doubled.
    for (const char c : quoted) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\t':
                value += "\\t";
                break;
            // A carriage return is not in kReserved, so it can be escaped here without the
            // argument having been quoted.
            case '\r':
                value += "\\r";
                break;
            case '%':
                value += "%%";
                break;
            default:
                value += c;
        }
    }
    return value;
}

// The program and its arguments as an Exec value, separated by spaces.
std::string ExecValue(std::string_view programPath, const std::vector<std::string>& arguments) {
    std::string value = ExecArgument(programPath);
    for (const std::string& argument : arguments) {
        value += ' ';
        value += ExecArgument(argument);
    }
    return value;
}

}  // namespace

// An empty configuration folder gives an empty path, which AutostartEnabled reads as off,
// EnableAutostart reports and DisableAutostart treats as nothing to do.
std::string AutostartEntryPath(const std::optional<std::string>& xdgConfigHome,
                               std::string_view home) {
    const std::string configHome = ConfigHome(xdgConfigHome, home);
    if (configHome.empty()) {
        return {};
    }
    // Trailing slashes go first because JoinPath adds a slash only when one is missing;
    // "/home/u/.config//" gives "/home/u/.config/autostart/halovane.desktop".
    return JoinPath(JoinPath(WithoutTrailingSlashes(configHome), kEntryFolder), kEntryName);
}

std::string CurrentAutostartEntryPath() {
    const SettingsInputs inputs = CurrentSettingsInputs("");
    return AutostartEntryPath(inputs.xdgConfigHome, inputs.home);
}

std::string AutostartEntryText(std::string_view programPath,
                               const std::vector<std::string>& arguments) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Halovane\n"
           "Comment=LED strip behind the monitor following the colours at the screen's edges\n"
           "Exec=" +
           ExecValue(programPath, arguments) +
           "\n"
           "Icon=halovane\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool AutostartEnabled(const std::string& entryPath) {
    // stat follows links, so a link whose target is gone, or any other stat failure, reads as not
    // enabled.
    struct stat info {};
    return !entryPath.empty() && stat(entryPath.c_str(), &info) == 0;
}

std::string EnableAutostart(const std::string& entryPath, std::string_view programPath,
                            const std::vector<std::string>& arguments) {
    if (entryPath.empty()) {
        return "Cannot find the autostart folder: neither XDG_CONFIG_HOME nor HOME names an "
               "absolute folder";
    }
    // The autostart folder and any missing folders above it are made private to the user (0700),
    // while the entry itself gets 0644.
    const std::string folder = ParentFolder(entryPath);
    if (const int error = MakeFolders(folder); error != 0) {
        return "Cannot create the autostart folder " + folder + ": " + ErrnoText(error);
    }
    // Written beside the entry and renamed over it, so that the session never reads half an
    // entry.
    if (const int error = WriteFileWhole(entryPath, AutostartEntryText(programPath, arguments),
                                         0644, ExistingFile::Replace);
        error != 0) {
        return "Cannot write the autostart entry " + entryPath + ": " + ErrnoText(error);
    }
    return {};
}

std::string DisableAutostart(const std::string& entryPath) {
    if (entryPath.empty() || unlink(entryPath.c_str()) == 0) {
        return {};
    }
    // errno is saved before any string is built, since building one can change it.
    const int error = errno;
    if (error == ENOENT) {
        return {};
    }
    return "Cannot remove the autostart entry " + entryPath + ": " + ErrnoText(error);
}

}  // namespace halo::linux_layer
