// Halovane's "Start at login" entry: where it lives, what it says (an Exec line the desktop runs
// as the program's absolute path, whatever characters the path holds), and writing and removing
// it in real folders.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/system/autostart_entry.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using halo::linux_layer::AutostartEnabled;
using halo::linux_layer::AutostartEntryPath;
using halo::linux_layer::AutostartEntryText;
using halo::linux_layer::DisableAutostart;
using halo::linux_layer::EnableAutostart;
using halo::testing::ReadAll;
using halo::testing::TempFolder;

std::string ExecLine(const std::string& text) {
    const std::size_t start = text.find("\nExec=");
    if (start == std::string::npos) {
        return {};
    }
    return text.substr(start + 1, text.find('\n', start + 1) - start - 1);
}

TEST(AutostartEntry, LivesInTheConfigurationFoldersAutostartFolder) {
    EXPECT_EQ(AutostartEntryPath(std::string("/x/conf"), "/home/u"),
              "/x/conf/autostart/halovane.desktop");
    EXPECT_EQ(AutostartEntryPath(std::string("/x/conf/"), "/home/u"),
              "/x/conf/autostart/halovane.desktop");
    EXPECT_EQ(AutostartEntryPath(std::nullopt, "/home/u"),
              "/home/u/.config/autostart/halovane.desktop");
    EXPECT_EQ(AutostartEntryPath(std::string(""), "/home/u"),
              "/home/u/.config/autostart/halovane.desktop");
    EXPECT_EQ(AutostartEntryPath(std::string("conf"), "/home/u"),
              "/home/u/.config/autostart/halovane.desktop");
    EXPECT_EQ(AutostartEntryPath(std::nullopt, ""), "");
}

TEST(AutostartEntry, ExecQuotesAndEscapesThePathAndOptionsAsTheDesktopEntryFormatAsks) {
    struct Case {
        const char* path;
        std::vector<std::string> arguments;
        const char* exec;
    };
    const Case cases[] = {
        {"/usr/bin/halovane", {}, "Exec=/usr/bin/halovane"},
        {"/opt/My Apps/halovane", {}, "Exec=\"/opt/My Apps/halovane\""},
        // Inside quotes " ` $ \ take a backslash; then every backslash is doubled as in any
        // string value.
        {"/opt/a$b\\c/halovane", {}, "Exec=\"/opt/a\\\\$b\\\\\\\\c/halovane\""},
        {"/opt/say \"hi\"/halovane", {}, "Exec=\"/opt/say \\\\\"hi\\\\\"/halovane\""},
        // Field codes start with "%".
        {"/opt/100%/halovane", {}, "Exec=/opt/100%%/halovane"},
        // The options the program was started with follow, each an argument of its own.
        {"/usr/bin/halovane",
         {"--port", "/dev/ttyUSB0", "--monitor", "DP-1"},
         "Exec=/usr/bin/halovane --port /dev/ttyUSB0 --monitor DP-1"},
        {"/usr/bin/halovane",
         {"--port", "/dev/serial/by-id/usb-FTDI Lights-if00", "--monitor", "HDMI-A-1"},
         "Exec=/usr/bin/halovane --port \"/dev/serial/by-id/usb-FTDI Lights-if00\" --monitor "
         "HDMI-A-1"},
        {"/usr/bin/halovane",
         {"--monitor", "$HOME's `x` 50%"},
         "Exec=/usr/bin/halovane --monitor \"\\\\$HOME's \\\\`x\\\\` 50%%\""},
        {"/usr/bin/halovane", {"--monitor", "a\tb"}, "Exec=/usr/bin/halovane --monitor \"a\\tb\""},
        {"/usr/bin/halovane", {"--monitor", ""}, "Exec=/usr/bin/halovane --monitor \"\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExecLine(AutostartEntryText(c.path, c.arguments)), c.exec) << c.path;
    }
}

TEST(AutostartEntry, EnablingWritesAValidEntryAndDisablingRemovesIt) {
    TempFolder folder;
    const std::string entry = AutostartEntryPath(folder.File("conf"), "/nowhere");
    const std::string program = "/opt/Halo Vane/bin/halovane";
    const std::vector<std::string> options = {"--port", "/dev/my port", "--monitor", "DP-1"};
    EXPECT_FALSE(AutostartEnabled(entry));

    // The configuration folder and its autostart/ are made on the way.
    EXPECT_EQ(EnableAutostart(entry, program, options), "");
    EXPECT_TRUE(AutostartEnabled(entry));
    EXPECT_EQ(ReadAll(entry), AutostartEntryText(program, options));
    EXPECT_EQ(fs::status(entry).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    if (fs::exists("/usr/bin/desktop-file-validate")) {
        const std::string command = "/usr/bin/desktop-file-validate '" + entry + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << ReadAll(entry);
    }
    // Enabling again replaces the entry (the program may have moved); no temporary is left.
    EXPECT_EQ(EnableAutostart(entry, "/usr/bin/halovane"), "");
    EXPECT_EQ(ReadAll(entry), AutostartEntryText("/usr/bin/halovane"));
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(entry).parent_path()),
                            fs::directory_iterator()),
              1);

    EXPECT_EQ(DisableAutostart(entry), "");
    EXPECT_FALSE(AutostartEnabled(entry));
    EXPECT_FALSE(fs::exists(entry));
    // Already gone: nothing to do.
    EXPECT_EQ(DisableAutostart(entry), "");
}

TEST(AutostartEntry, FailuresNameTheFileOrFolderAndTheReason) {
    TempFolder folder;
    // A file where the autostart folder should be.
    fs::create_directories(folder.Path() / "conf2");
    folder.Write("conf2/autostart", "");
    const std::string blocked = AutostartEntryPath(folder.File("conf2"), "/nowhere");
    EXPECT_EQ(EnableAutostart(blocked, "/usr/bin/halovane"), "Cannot create the autostart folder " +
                                                                 folder.File("conf2/autostart") +
                                                                 ": Not a directory");
    EXPECT_FALSE(AutostartEnabled(blocked));

    // An entry that cannot be removed: a folder that is not empty under its name.
    const std::string stuck = AutostartEntryPath(folder.File("conf3"), "/nowhere");
    fs::create_directories(fs::path(stuck) / "inside");
    EXPECT_EQ(DisableAutostart(stuck),
              "Cannot remove the autostart entry " + stuck + ": Is a directory");
    EXPECT_TRUE(AutostartEnabled(stuck));

    EXPECT_EQ(EnableAutostart("", "/usr/bin/halovane"),
              "Cannot find the autostart folder: neither XDG_CONFIG_HOME nor HOME names an "
              "absolute folder");
}

}  // namespace
