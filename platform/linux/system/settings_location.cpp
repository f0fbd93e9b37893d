#include "platform/linux/system/settings_location.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/linux/system/posix_files.h"

namespace halo::linux_layer {

namespace {

constexpr char kConfigName[] = "config.txt";
constexpr char kSoundFolderName[] = "resource";
constexpr char kProgramFolderName[] = "halovane";

// Anything by that name counts: a config.txt that is not a readable file is the core's to
// report, and is never replaced.
bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// The whole file, or the errno of the failing call.
int ReadFile(const std::string& path, std::string& text) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    text.clear();
    char block[4096];
    for (;;) {
        const ssize_t got = read(fd, block, sizeof block);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            close(fd);
            return error;
        }
        if (got == 0) {
            break;
        }
        text.append(block, static_cast<std::size_t>(got));
    }
    close(fd);
    return 0;
}

// Sounds from resource/ beside the settings file, else the installed ones, else none found
// (the core then reports each sound that cannot be played).
std::string ChooseSoundFolder(const std::string& settingsFolder, const std::string& dataFolder) {
    if (IsFolder(JoinPath(settingsFolder, kSoundFolderName))) {
        return {};
    }
    if (!dataFolder.empty() && IsFolder(JoinPath(dataFolder, kSoundFolderName))) {
        return dataFolder;
    }
    return {};
}

}  // namespace

std::string ConfigHome(const std::optional<std::string>& xdgConfigHome, std::string_view home) {
    // A relative path in the variable is invalid and ignored.
    if (xdgConfigHome && !xdgConfigHome->empty() && xdgConfigHome->front() == '/') {
        return *xdgConfigHome;
    }
    if (home.empty() || home.front() != '/') {
        return {};
    }
    return JoinPath(home, ".config");
}

std::string InstalledDataFolder(std::string_view executableFolder) {
    const std::string_view folder = WithoutTrailingSlashes(executableFolder);
    const std::size_t slash = folder.rfind('/');
    const std::string_view prefix =
        slash == std::string_view::npos ? std::string_view(".") : folder.substr(0, slash);
    return JoinPath(JoinPath(prefix.empty() ? std::string_view("/") : prefix, "share"),
                    kProgramFolderName);
}

SettingsPlace ChooseSettingsPlace(const SettingsInputs& inputs) {
    SettingsPlace place;
    if (Exists(JoinPath(inputs.workingFolder, kConfigName))) {
        place.folder = inputs.workingFolder;
        place.soundFolder = ChooseSoundFolder(place.folder, inputs.dataFolder);
        return place;
    }

    const std::string configHome = ConfigHome(inputs.xdgConfigHome, inputs.home);
    const std::string sample =
        inputs.dataFolder.empty() ? std::string() : JoinPath(inputs.dataFolder, kConfigName);
    const bool haveSample = !sample.empty() && Exists(sample);
    if (configHome.empty()) {
        if (!haveSample) {
            place.folder = inputs.workingFolder;
            place.soundFolder = ChooseSoundFolder(place.folder, inputs.dataFolder);
            return place;
        }
        place.error =
            "Cannot find the settings folder: neither XDG_CONFIG_HOME nor HOME names an "
            "absolute folder, and the current folder has no config.txt";
        return place;
    }

    const std::string folder = JoinPath(configHome, kProgramFolderName);
    const std::string config = JoinPath(folder, kConfigName);
    if (!Exists(config)) {
        if (!haveSample) {
            // Nothing to make the file from: the core reports the missing file in the current
            // folder, as when the program is run from where it was built.
            place.folder = inputs.workingFolder;
            place.soundFolder = ChooseSoundFolder(place.folder, inputs.dataFolder);
            return place;
        }
        // The sample is read before anything is made, so that a failure writes nothing.
        std::string text;
        if (const int error = ReadFile(sample, text); error != 0) {
            place.error =
                "Cannot read the sample settings file " + sample + ": " + ErrnoText(error);
            return place;
        }
        if (const int error = MakeFolders(folder); error != 0) {
            place.error = "Cannot create the settings folder " + folder + ": " + ErrnoText(error);
            return place;
        }
        // Never replaces a file that another start made meanwhile, and never shows one half
        // written.
        const int error = WriteFileWhole(config, text, 0644, ExistingFile::Keep);
        if (error != 0 && error != EEXIST) {
            place.error = "Cannot write the settings file " + config + ": " + ErrnoText(error);
            return place;
        }
        place.createdFromSample = error == 0;
    }
    place.folder = folder;
    place.soundFolder = ChooseSoundFolder(folder, inputs.dataFolder);
    return place;
}

SettingsInputs CurrentSettingsInputs(std::string_view executableFolder) {
    SettingsInputs inputs;
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            buffer.assign(1, '\0');
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    inputs.workingFolder = buffer.data();
    if (inputs.workingFolder.empty()) {
        inputs.workingFolder = ".";
    }
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) {
        inputs.xdgConfigHome = xdg;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        inputs.home = home;
    } else if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir) {
        inputs.home = user->pw_dir;
    }
    inputs.dataFolder = InstalledDataFolder(executableFolder);
    return inputs;
}

std::string SoundPath(std::string_view soundFolder, std::string_view name) {
    if (soundFolder.empty() || (!name.empty() && name.front() == '/')) {
        return std::string(name);
    }
    return JoinPath(soundFolder, name);
}

}  // namespace halo::linux_layer
