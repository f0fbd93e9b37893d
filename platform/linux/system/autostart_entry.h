#pragma once
// Halovane's "Start at login" entry: a freedesktop autostart file,
// $XDG_CONFIG_HOME/autostart/halovane.desktop (~/.config/autostart/ by default), that the
// desktop session runs at login. Its presence is the setting.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halo::linux_layer {

// The entry's path for this configuration folder (see ConfigHome); empty when the folder is not
// known.
std::string AutostartEntryPath(const std::optional<std::string>& xdgConfigHome,
                               std::string_view home);

// The entry's path for this process's environment.
std::string CurrentAutostartEntryPath();

// The text of an entry that starts the program at `programPath` (absolute) with `arguments` (the
// options it was started with, such as --port PATH and --monitor NAME), each quoted and escaped
// as a desktop entry's Exec key requires.
std::string AutostartEntryText(std::string_view programPath,
                               const std::vector<std::string>& arguments = {});

// Whether the entry is there.
bool AutostartEnabled(const std::string& entryPath);

// Writes the entry (making its folder when needed), replacing an older one. Empty on success,
// else the reason for the user, naming the file.
std::string EnableAutostart(const std::string& entryPath, std::string_view programPath,
                            const std::vector<std::string>& arguments = {});

// Removes the entry; an entry that is not there is no error. Empty on success, else the reason.
std::string DisableAutostart(const std::string& entryPath);

}  // namespace halo::linux_layer
