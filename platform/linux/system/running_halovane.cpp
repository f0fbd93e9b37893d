/*
 * Finds the current user's running copies of a named program on a given display by scanning the
 * numbered folders of a proc tree, and records each one's program file, arguments, folder and
 * environment. FindRunningPrograms reads the exe and cwd links through LinkTarget, the cmdline and
 * environ files through Arguments, and compares DisplayOf's names with the wanted display, usually
 * OwnDisplay's. EndProgram polls the stat file until the process is gone or a zombie, and
 * StartProgramAgain passes a recorded program to QProcess.
 */
#include "platform/linux/system/running_halovane.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace halo::linux_layer {

namespace {

// Reads the link into a 4096-byte buffer, cut to the length readlink returns; a missing link, an
// ended process or a refused read gives an empty string, which then matches no program suffix.
std::string LinkTarget(const std::string& path) {
    std::string target(4096, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length <= 0) {
        return {};
    }
    target.resize(static_cast<std::size_t>(length));
    return target;
}

// The NUL-separated words of a file (a command line, an environment); the first word (the
// program's name) dropped unless `keepFirst`.
std::vector<std::string> Arguments(const std::string& path, bool keepFirst) {
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> arguments;
    std::size_t start = 0;
    // Splits on NUL bytes, and a final NUL adds no empty word: "a\0b\0" gives "a" (end 1), then
    // "b" (end 3), then start 4 equals the size and the loop stops. A file that cannot be opened
    // reads as empty and gives no words.
    while (start < text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        arguments.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (!keepFirst && !arguments.empty()) {
        arguments.erase(arguments.begin());
    }
    return arguments;
}

// The display names in a process's environment file.
DisplayNames DisplayOf(const std::string& path) {
    DisplayNames names;
    for (const std::string& entry : Arguments(path, false)) {
        // The value follows the eight characters of "DISPLAY=" or the sixteen of
        // "WAYLAND_DISPLAY="; an unreadable environment leaves both names empty.
        if (entry.starts_with("DISPLAY=")) {
            names.x11 = entry.substr(8);
        } else if (entry.starts_with("WAYLAND_DISPLAY=")) {
            names.wayland = entry.substr(16);
        }
    }
    return names;
}

// Only all-digit names pass, so ".", ".." and entries such as "self" are skipped; an empty name is
// rejected.
bool IsNumber(const char* text) {
    if (*text == '\0') {
        return false;
    }
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

DisplayNames OwnDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An unset variable becomes an empty name, so it equals a process whose variable is unset or
    // empty.
    return {x11 != nullptr ? x11 : "", wayland != nullptr ? wayland : ""};
}

std::vector<RunningProgram> FindRunningPrograms(const std::string& name,
                                                const DisplayNames& display,
                                                const std::string& procRoot) {
    std::vector<RunningProgram> found;
    DIR* folder = opendir(procRoot.c_str());
    if (folder == nullptr) {
        return found;
    }
    // The leading slash makes "/usr/bin/halovane" match "halovane" while a file named "xhalovane"
    // does not.
    const std::string suffix = "/" + name;
    while (const dirent* entry = readdir(folder)) {
        if (!IsNumber(entry->d_name)) {
            continue;
        }
        const std::string process = procRoot + "/" + entry->d_name;
        struct stat info {};
        const auto pid = static_cast<pid_t>(std::stol(entry->d_name));
        // Skips this process itself, any process that ended between readdir and stat, and any
        // whose proc folder belongs to another user.
        if (pid == getpid() || stat(process.c_str(), &info) != 0 || info.st_uid != getuid()) {
            continue;
        }
        std::string executable = LinkTarget(process + "/exe");
        // A program file replaced while it runs shows as "<path> (deleted)".
        constexpr std::string_view kDeleted = " (deleted)";
        if (executable.ends_with(kDeleted)) {
            executable.resize(executable.size() - kDeleted.size());
        }
        if (!executable.ends_with(suffix) || DisplayOf(process + "/environ") != display) {
            continue;
        }
        found.push_back({pid, executable, Arguments(process + "/cmdline", false),
                         LinkTarget(process + "/cwd"), Arguments(process + "/environ", true)});
    }
    closedir(folder);
    return found;
}

bool EndProgram(pid_t pid, int timeoutMs) {
    // A process that is already gone (ESRCH) counts as ended; any other refusal, such as a missing
    // permission, returns false without waiting.
    if (kill(pid, SIGTERM) != 0) {
        return errno == ESRCH;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // Gone, or a zombie of a parent that has not reaped it yet (its state letter is Z).
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!stat || !std::getline(stat, line)) {
            return true;
        }
        // The command name in parentheses may itself hold ')', so the last one is searched; the
        // state letter sits two characters after it: in "42 (a) b) Z 1" the last ')' is followed
        // by a space, then 'Z'.
        const std::size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool StartProgramAgain(const RunningProgram& program) {
    QStringList arguments;
    for (const std::string& argument : program.arguments) {
        arguments << QString::fromStdString(argument);
    }
    QStringList environment;
    for (const std::string& entry : program.environment) {
        environment << QString::fromStdString(entry);
    }
    QProcess process;
    process.setProgram(QString::fromStdString(program.executable));
    process.setArguments(arguments);
    process.setWorkingDirectory(QString::fromStdString(program.folder));
    process.setEnvironment(environment);  // an empty list would mean the caller's: never empty
    if (environment.isEmpty()) {
        process.setEnvironment({QStringLiteral("HALO_EMPTY_ENVIRONMENT=1")});
    }
    return process.startDetached();
}

}  // namespace halo::linux_layer
