#pragma once
// Where Halovane's settings file and sounds come from on Linux.
//
// A working folder that holds a config.txt is used as it is (test runs and portable folders).
// Otherwise the settings live in the user's configuration folder, $XDG_CONFIG_HOME/halovane
// (~/.config/halovane when the variable is unset, empty or not an absolute path), made from the
// installed sample on the first run. The sounds come from resource/ beside the settings file
// when that folder exists, else from the installed ones.
//
// The program works from the chosen folder (it changes into it before the core starts), so the
// core's relative names, config.txt and resource/..., keep working unchanged.

#include <optional>
#include <string>
#include <string_view>

namespace halo::linux_layer {

// What the choice looks at. CurrentSettingsInputs reads it from the process; tests fill it in.
struct SettingsInputs {
    std::string workingFolder;                 // the current folder, absolute
    std::optional<std::string> xdgConfigHome;  // $XDG_CONFIG_HOME; nullopt when unset
    std::string home;                          // $HOME, else the password database's home
    std::string dataFolder;  // the installed files: config.txt (the sample) and resource/
};

struct SettingsPlace {
    // Not empty: the settings could not be made ready; the text for the error box, which names
    // the folder and the reason. Nothing was written.
    std::string error;
    // The folder whose config.txt the program reads; the program works from it.
    std::string folder;
    // Not empty: the folder whose resource/ holds the sounds, because `folder` has none.
    std::string soundFolder;
    // True when this run made `folder`/config.txt from the sample.
    bool createdFromSample = false;
};

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// `home`/.config; empty when neither is known.
std::string ConfigHome(const std::optional<std::string>& xdgConfigHome, std::string_view home);

// The installed files' folder for a program in `executableFolder` (…/bin): …/share/halovane.
std::string InstalledDataFolder(std::string_view executableFolder);

// Chooses the settings folder and the sound folder, making the user's settings folder and its
// config.txt from the sample when neither exists yet. An existing config.txt is never
// changed. When the working folder has no config.txt and there is neither a user config.txt nor
// an installed sample (a program run from its build folder), the working folder is kept, and
// the core reports the missing file as it always does.
SettingsPlace ChooseSettingsPlace(const SettingsInputs& inputs);

// The inputs of this process: the current folder, the environment, and the installed files'
// folder for a program in `executableFolder`.
SettingsInputs CurrentSettingsInputs(std::string_view executableFolder);

// Resolves a sound's name as the core gives it (relative, "resource/…") against `soundFolder`;
// an empty `soundFolder` or an absolute name leaves it as it is.
std::string SoundPath(std::string_view soundFolder, std::string_view name);

}  // namespace halo::linux_layer
