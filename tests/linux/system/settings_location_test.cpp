// Where Halovane's settings and sounds come from on Linux, against real folders made by the
// test: the working folder, the user's configuration folder (from XDG_CONFIG_HOME or HOME), the
// installed sample and sounds, and folders that cannot be made.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>

#include "platform/linux/system/settings_location.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using halo::linux_layer::ChooseSettingsPlace;
using halo::linux_layer::InstalledDataFolder;
using halo::linux_layer::SettingsInputs;
using halo::linux_layer::SettingsPlace;
using halo::linux_layer::SoundPath;
using halo::testing::ReadAll;
using halo::testing::TempFolder;
using halo::testing::WriteText;

// The sample's text, compared after copying to show that a first config.txt is an exact copy of
// it.
constexpr char kSample[] = "Halovane settings\nChannels = 42;\n";
// A user's own file, checked afterwards to show that it was left untouched.
constexpr char kUsersOwn[] = "Channels = 6;  the user's own\n";

// A machine in a folder: the working folder work/, the home folder home/, a configuration
// folder xdg/ for XDG_CONFIG_HOME, and the installed files under usr/share/halovane/.
class SettingsMachine {
  public:
    // Only work, home and usr/bin are made; xdg/ and the installed data appear only when a case
    // asks for them.
    SettingsMachine() {
        for (const char* name : {"work", "home", "usr/bin"}) {
            fs::create_directories(root_.Path() / name);
        }
    }
    fs::path Root() const { return root_.Path(); }
    fs::path Work() const { return Root() / "work"; }
    fs::path Home() const { return Root() / "home"; }
    fs::path Xdg() const { return Root() / "xdg"; }
    fs::path Data() const { return Root() / "usr/share/halovane"; }
    // Calling this makes the machine count as installed: a sample config.txt and a resource/
    // folder under usr/share/halovane.
    void Install() {
        WriteText(Data() / "config.txt", kSample);
        fs::create_directories(Data() / "resource");
    }
    // The data folder is derived from the program's folder usr/bin, giving usr/share/halovane.
    SettingsInputs Inputs(std::optional<std::string> xdg) const {
        return {Work().string(), std::move(xdg), Home().string(),
                InstalledDataFolder((Root() / "usr/bin").string())};
    }

  private:
    TempFolder root_;
};

// The shape of XDG_CONFIG_HOME: not set, an absolute path, an empty string, or a relative path.
enum class Xdg { Unset, Absolute, Empty, Relative };
enum class Where { Working, XdgFolder, HomeFolder };
enum class Sounds { Beside, Installed };

struct PlaceCase {
    const char* name;
    bool configInWorkingFolder;
    bool resourceInWorkingFolder;
    Xdg xdg;
    bool userConfig;  // the user's settings folder already has a config.txt ...
    bool userSounds;  // ... and a resource/ folder
    bool installed;   // the sample and the sounds are installed
    Where expectedFolder;
    Sounds expectedSounds;
    bool expectedCreated;
};

std::ostream& operator<<(std::ostream& out, const PlaceCase& c) {
    return out << c.name;
}

class SettingsPlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(SettingsPlaceTest, ChoosesTheFolderAndTheSoundsAndWritesOnlyAFirstConfig) {
    const PlaceCase& c = GetParam();
    SettingsMachine machine;
    if (c.installed) {
        machine.Install();
    }
    if (c.configInWorkingFolder) {
        WriteText(machine.Work() / "config.txt", "Channels = 3;\n");
    }
    if (c.resourceInWorkingFolder) {
        fs::create_directories(machine.Work() / "resource");
    }
    std::optional<std::string> xdg;
    switch (c.xdg) {
        case Xdg::Unset:
            break;
        case Xdg::Absolute:
            xdg = machine.Xdg().string();
            break;
        case Xdg::Empty:
            xdg = "";
            break;
        case Xdg::Relative:
            xdg = "xdg";  // relative paths are invalid and ignored
            break;
    }
    // Only an absolute XDG_CONFIG_HOME moves the user's folder to xdg/halovane; when it is unset,
    // empty or relative, the folder is home/.config/halovane.
    const fs::path userFolder =
        c.xdg == Xdg::Absolute ? machine.Xdg() / "halovane" : machine.Home() / ".config/halovane";
    if (c.userConfig) {
        WriteText(userFolder / "config.txt", kUsersOwn);
    }
    if (c.userSounds) {
        fs::create_directories(userFolder / "resource");
    }

    const SettingsPlace place = ChooseSettingsPlace(machine.Inputs(xdg));

    EXPECT_EQ(place.error, "");
    const fs::path expected = c.expectedFolder == Where::Working ? machine.Work()
                              : c.expectedFolder == Where::XdgFolder
                                  ? machine.Xdg() / "halovane"
                                  : machine.Home() / ".config/halovane";
    EXPECT_EQ(place.folder, expected.string());
    // An empty soundFolder means the sounds are looked up beside the chosen settings; otherwise
    // they come from the installed data folder.
    EXPECT_EQ(place.soundFolder,
              c.expectedSounds == Sounds::Installed ? machine.Data().string() : "");
    EXPECT_EQ(place.createdFromSample, c.expectedCreated);
    if (c.expectedCreated) {
        EXPECT_EQ(ReadAll(expected / "config.txt"), kSample);
    }
    if (c.userConfig) {
        EXPECT_EQ(ReadAll(userFolder / "config.txt"), kUsersOwn) << "a user's file was changed";
    }
    // Choosing the working folder creates nothing, neither the XDG folder nor home/.config.
    if (c.expectedFolder == Where::Working && !c.userConfig) {
        EXPECT_FALSE(fs::exists(machine.Xdg()));
        EXPECT_FALSE(fs::exists(machine.Home() / ".config"));
    }
    // Nothing ever lands in the working folder or the installed files.
    EXPECT_EQ(fs::exists(machine.Work() / "config.txt"), c.configInWorkingFolder);
    // The installed sample is only ever read.
    if (c.installed) {
        EXPECT_EQ(ReadAll(machine.Data() / "config.txt"), kSample);
    }
}

// Each row gives the inputs and then the folder, the sounds and whether the sample was copied; for
// example FirstRunXdgRelative has no config.txt in the working folder and a relative XDG value
// that is ignored, so home/.config/halovane is made, the sample is copied there, and the sounds
// come from usr/share/halovane.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsPlaceTest,
    ::testing::Values(
        // A folder with a config.txt is used as it is, wherever else settings exist.
        PlaceCase{"WorkingFolderWithItsSounds", true, true, Xdg::Absolute, true, true, true,
                  Where::Working, Sounds::Beside, false},
        PlaceCase{"WorkingFolderWithInstalledSounds", true, false, Xdg::Unset, false, false, true,
                  Where::Working, Sounds::Installed, false},
        PlaceCase{"WorkingFolderNothingInstalled", true, false, Xdg::Unset, false, false, false,
                  Where::Working, Sounds::Beside, false},
        // First runs: the folder is made and the sample copied.
        PlaceCase{"FirstRunXdgSet", false, false, Xdg::Absolute, false, false, true,
                  Where::XdgFolder, Sounds::Installed, true},
        PlaceCase{"FirstRunXdgUnset", false, false, Xdg::Unset, false, false, true,
                  Where::HomeFolder, Sounds::Installed, true},
        PlaceCase{"FirstRunXdgEmpty", false, false, Xdg::Empty, false, false, true,
                  Where::HomeFolder, Sounds::Installed, true},
        PlaceCase{"FirstRunXdgRelative", false, false, Xdg::Relative, false, false, true,
                  Where::HomeFolder, Sounds::Installed, true},
        // Later runs: the user's file is read and never replaced; their own sounds win.
        PlaceCase{"UsersConfigKept", false, false, Xdg::Absolute, true, false, true,
                  Where::XdgFolder, Sounds::Installed, false},
        PlaceCase{"UsersConfigAndSounds", false, false, Xdg::Unset, true, true, true,
                  Where::HomeFolder, Sounds::Beside, false},
        PlaceCase{"UsersConfigNothingInstalled", false, false, Xdg::Absolute, true, false, false,
                  Where::XdgFolder, Sounds::Beside, false},
        // Run from the build folder (nothing installed) without settings anywhere: the working
        // folder stays, for the core to report the missing file.
        PlaceCase{"NoSampleNoSettings", false, false, Xdg::Absolute, false, false, false,
                  Where::Working, Sounds::Beside, false}),
    [](const ::testing::TestParamInfo<PlaceCase>& tested) {
        // The case's name becomes the test's name, so it must be a valid identifier.
        return std::string(tested.param.name);
    });

// One way for the choice to fail, with the setup kept in a function so each test instance prepares
// its own machine.
struct FailureCase {
    const char* name;
    // Prepares the machine; returns XDG_CONFIG_HOME and the message expected.
    std::pair<std::string, std::string> (*prepare)(SettingsMachine& machine);
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c) {
    return out << c.name;
}

class SettingsFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SettingsFailureTest, NamesTheFolderAndTheReasonAndWritesNothing) {
    SettingsMachine machine;
    machine.Install();
    // prepare runs before the first listing, so whatever it creates counts as already there.
    const auto [xdg, message] = GetParam().prepare(machine);
    // Lists every path under the machine's root; an unchanged listing shows that nothing was
    // created or removed, though it does not compare file contents.
    const auto before = [&machine] {
        std::string listing;
        for (const auto& entry : fs::recursive_directory_iterator(machine.Root())) {
            listing += entry.path().string() + "\n";
        }
        return listing;
    };
    const std::string listed = before();

    const SettingsPlace place = ChooseSettingsPlace(machine.Inputs(xdg));

    EXPECT_EQ(place.error, message);
    EXPECT_FALSE(place.createdFromSample);
    EXPECT_EQ(before(), listed) << "something was written";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFailureTest,
    ::testing::Values(
        // A file where the program's folder should be.
        FailureCase{"FileInPlaceOfTheFolder",
                    [](SettingsMachine& m) {
                        // A plain file named halovane sits where the settings folder would be
                        // made.
                        WriteText(m.Xdg() / "halovane", "not a folder");
                        const std::string folder = (m.Xdg() / "halovane").string();
                        return std::pair(m.Xdg().string(), "Cannot create the settings folder " +
                                                               folder + ": Not a directory");
                    }},
        // A file where the configuration folder should be.
        FailureCase{"FileInPlaceOfTheConfigurationFolder",
                    [](SettingsMachine& m) {
                        // xdg itself is a plain file, so its halovane folder cannot be made below
                        // it.
                        WriteText(m.Xdg(), "not a folder");
                        const std::string folder = (m.Xdg() / "halovane").string();
                        return std::pair(m.Xdg().string(), "Cannot create the settings folder " +
                                                               folder + ": Not a directory");
                    }},
        // A folder in which nobody, root included, can make folders.
        FailureCase{"FolderThatRefusesNewFolders",
                    [](SettingsMachine&) {
                        // /proc takes no new folders; the expected text ends with the system's
                        // message for the failure.
                        return std::pair(std::string("/proc"),
                                         std::string("Cannot create the settings folder "
                                                     "/proc/halovane: No such file or directory"));
                    }},
        // A sample that cannot be read: not even the folder is made.
        FailureCase{"UnreadableSample",
                    [](SettingsMachine& m) {
                        // The sample is replaced by a folder of the same name, so reading it
                        // fails, and the unchanged listing shows that the settings folder was not
                        // made first.
                        fs::remove(m.Data() / "config.txt");
                        fs::create_directories(m.Data() / "config.txt");
                        return std::pair(m.Xdg().string(), "Cannot read the sample settings file " +
                                                               (m.Data() / "config.txt").string() +
                                                               ": Is a directory");
                    }}),
    [](const ::testing::TestParamInfo<FailureCase>& tested) {
        return std::string(tested.param.name);
    });

TEST(SettingsFailure, AReadOnlyConfigurationFolderGivesPermissionDenied) {
    // Permission bits do not stop root, so for root this case could not fail.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    SettingsMachine machine;
    machine.Install();
    fs::create_directories(machine.Xdg());
    // Read and search only, for the owner; full rights are given back straight after the call so
    // the folder can be removed later.
    fs::permissions(machine.Xdg(), fs::perms::owner_read | fs::perms::owner_exec);
    const SettingsPlace place = ChooseSettingsPlace(machine.Inputs(machine.Xdg().string()));
    fs::permissions(machine.Xdg(), fs::perms::owner_all);
    EXPECT_EQ(place.error, "Cannot create the settings folder " +
                               (machine.Xdg() / "halovane").string() + ": Permission denied");
    EXPECT_FALSE(fs::exists(machine.Xdg() / "halovane"));
}

TEST(SettingsFailure, NoHomeAndNoConfigurationFolderIsReported) {
    SettingsMachine machine;
    machine.Install();
    // A relative XDG value is ignored and the home folder is empty, so no base folder is left for
    // the settings.
    SettingsInputs inputs = machine.Inputs(std::string("relative"));
    inputs.home = "";
    const SettingsPlace place = ChooseSettingsPlace(inputs);
    // Only part of the message is checked.
    EXPECT_NE(place.error.find("XDG_CONFIG_HOME nor HOME"), std::string::npos) << place.error;
}

TEST(SettingsPaths, InstalledFilesLieBesideTheProgramsFolder) {
    // The last folder of the path is dropped and share/halovane is added in its place; a trailing
    // slash makes no difference, and /bin gives /share/halovane.
    EXPECT_EQ(InstalledDataFolder("/usr/bin"), "/usr/share/halovane");
    EXPECT_EQ(InstalledDataFolder("/tmp/unpacked/usr/bin/"), "/tmp/unpacked/usr/share/halovane");
    EXPECT_EQ(InstalledDataFolder("/bin"), "/share/halovane");
}

TEST(SettingsPaths, SoundsAreResolvedAgainstTheSoundFolderOnly) {
    // With no sound folder the path stays relative; an absolute path is never prefixed.
    EXPECT_EQ(SoundPath("", "resource/start.wav"), "resource/start.wav");
    EXPECT_EQ(SoundPath("/usr/share/halovane", "resource/start.wav"),
              "/usr/share/halovane/resource/start.wav");
    EXPECT_EQ(SoundPath("/usr/share/halovane", "/tmp/own.wav"), "/tmp/own.wav");
}

}  // namespace
