#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "halozones/settings_storage.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

namespace halozones {
namespace {

using halo::testing::ReadAll;
using halo::testing::TempFolder;

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(WriteWholeFile, KeepsThePermissionsAndABackupOfItsOwn) {
    TempFolder folder;
    const std::string path = folder.Write("config.txt", "old\r\n");
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(WriteWholeFile(path, "new\r\n").ok());
    EXPECT_EQ(ModeOf(path), 0640u);
    // The backup is a file of its own: writing the new file in place leaves it alone.
    halo::testing::WriteText(path, "edited in place");
    EXPECT_EQ(ReadAll(path + ".bak"), "old\r\n");
}

TEST(WriteWholeFile, LeavesTheFileAsItWasWhenItCannotWrite) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop root";
    }
    TempFolder folder;
    const std::string path = folder.Write("config.txt", "old\n");
    chmod(path.c_str(), 0444);
    const WriteOutcome readOnly = WriteWholeFile(path, "new\n");
    EXPECT_EQ(readOnly.failed, WriteStep::Replace);
    EXPECT_FALSE(readOnly.reason.empty());
    EXPECT_EQ(ReadAll(path), "old\n");
    EXPECT_FALSE(std::filesystem::exists(path + ".bak"));

    // A folder that takes no new files: the temporary file cannot be made.
    const std::filesystem::path locked = folder.Path() / "locked";
    std::filesystem::create_directory(locked);
    const std::string inLocked = (locked / "config.txt").string();
    halo::testing::WriteText(inLocked, "old\n");
    chmod(locked.c_str(), 0555);
    const WriteOutcome noFolder = WriteWholeFile(inLocked, "new\n");
    chmod(locked.c_str(), 0755);
    EXPECT_EQ(noFolder.failed, WriteStep::KeepBackup);
    EXPECT_EQ(ReadAll(inLocked), "old\n");
}

// A config.txt that is a symbolic link (a dotfiles folder): the save writes the file the link
// points to, the link stays a link, and the .bak lies beside that file.
TEST(WriteWholeFile, WritesThroughASymbolicLinkAndKeepsTheLink) {
    TempFolder folder;
    std::filesystem::create_directory(folder.Path() / "dotfiles");
    std::filesystem::create_directory(folder.Path() / "config");
    const std::string target = folder.Write("dotfiles/halovane.txt", "old\n");
    const std::string link = folder.File("config/config.txt");
    // A relative link, as dotfiles managers make them, through a second link.
    ASSERT_EQ(symlink("../dotfiles/halovane.txt", folder.File("config/middle.txt").c_str()), 0);
    ASSERT_EQ(symlink("middle.txt", link.c_str()), 0);
    ASSERT_TRUE(WriteWholeFile(link, "new\n").ok());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("config/middle.txt")));
    EXPECT_EQ(ReadAll(target), "new\n");
    EXPECT_EQ(ReadAll(link), "new\n");
    EXPECT_EQ(ReadAll(target + ".bak"), "old\n");
    EXPECT_FALSE(std::filesystem::exists(link + ".bak"));
    EXPECT_FALSE(std::filesystem::exists(target + ".new"));
}

TEST(ReadWholeFile, RefusesAFolderAsHalovaneDoes) {
    TempFolder folder;
    EXPECT_EQ(ReadWholeFile(folder.Path().string()).error, "File access denied");
}

}  // namespace
}  // namespace halozones
