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

TEST(WriteWholeFile, ReplacesTheFileAndKeepsTheOldOneAsBak) {
    TempFolder folder;
    const std::string path = folder.Write("config.txt", "old\r\n");
    chmod(path.c_str(), 0640);
    folder.Write("config.txt.bak", "older");
    ASSERT_TRUE(WriteWholeFile(path, "new\r\n").ok());
    EXPECT_EQ(ReadAll(path), "new\r\n");
    EXPECT_EQ(ReadAll(path + ".bak"), "old\r\n");
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    EXPECT_FALSE(std::filesystem::exists(path + ".bak.new"));
    // The backup is a file of its own: writing the new file in place leaves it alone.
    halo::testing::WriteText(path, "edited in place");
    EXPECT_EQ(ReadAll(path + ".bak"), "old\r\n");
}

TEST(WriteWholeFile, MakesANewFileWithoutBackup) {
    TempFolder folder;
    const std::string path = folder.File("fresh.txt");
    ASSERT_TRUE(WriteWholeFile(path, "Left_X = 0;\n").ok());
    EXPECT_EQ(ReadAll(path), "Left_X = 0;\n");
    EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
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

TEST(ReadWholeFile, GivesHalovanesTexts) {
    TempFolder folder;
    const std::string path = folder.Write("config.txt", std::string("a\0b\r\n", 5));
    const ReadOutcome read = ReadWholeFile(path);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.bytes, std::string("a\0b\r\n", 5));
    const ReadOutcome missing = ReadWholeFile(folder.File("none.txt"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "File not found");
    EXPECT_EQ(ReadWholeFile(folder.Path().string()).error, "File access denied");
}

}  // namespace
}  // namespace halozones
