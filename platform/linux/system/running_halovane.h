#pragma once
// Halovane processes of the current user, found through /proc, so that the zone editor can
// restart Halovane after saving config.txt (Halovane reads the file only when it starts):
// ended through its own close path (SIGTERM, see termination_signal.h) and started again with
// the same arguments from the same folder.

#include <sys/types.h>

#include <string>
#include <vector>

namespace halo::linux_layer {

struct RunningProgram {
    pid_t pid = 0;
    std::string executable;                // the program file it runs
    std::vector<std::string> arguments;    // without the program name
    std::string folder;                    // its current folder (Halovane's settings folder)
    std::vector<std::string> environment;  // its own environment, "NAME=value" each
};

// Which display a process shows its windows on: its DISPLAY and WAYLAND_DISPLAY (empty when
// unset).
struct DisplayNames {
    std::string x11;
    std::string wayland;
    bool operator==(const DisplayNames&) const = default;
};

// This process's display names.
DisplayNames OwnDisplay();

// The processes of this user whose program file is named `name` (e.g. "halovane") and that
// show their windows on `display` (a Halovane of another session of the same user, on another
// display, is left alone), read from `procRoot` (tests point it elsewhere). The calling process
// is never among them.
std::vector<RunningProgram> FindRunningPrograms(const std::string& name,
                                                const DisplayNames& display,
                                                const std::string& procRoot = "/proc");

// Sends SIGTERM and waits up to `timeoutMs` for the process to be gone. True when it ended.
bool EndProgram(pid_t pid, int timeoutMs);

// Starts `program` again, detached, with its arguments in its folder and its own environment
// (not the caller's: the editor may run with another language, another session bus, other
// paths). True when it started.
bool StartProgramAgain(const RunningProgram& program);

}  // namespace halo::linux_layer
