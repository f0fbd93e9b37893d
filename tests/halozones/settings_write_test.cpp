// The whole-file write on every system (POSIX, and Win32 under wine): the new bytes replace the
// file in one step, the old ones stay as .bak, and nothing of the temporary files is left.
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

TEST(WriteWholeFile, ReplacesTheFileKeepsTheOldOneAndLeavesNothingElse) {
    TempFolder folder;
    const std::string path = folder.Write("config.txt", "old\r\n");
    folder.Write("config.txt.bak", "older");
    ASSERT_TRUE(WriteWholeFile(path, "new\r\n").ok());
    EXPECT_EQ(ReadAll(path), "new\r\n");
    EXPECT_EQ(ReadAll(path + ".bak"), "old\r\n");
    // Saved again: the .bak follows, a copy of its own.
    ASSERT_TRUE(WriteWholeFile(path, std::string("newer\0\x1a", 7)).ok());
    EXPECT_EQ(ReadAll(path), std::string("newer\0\x1a", 7));
    EXPECT_EQ(ReadAll(path + ".bak"), "new\r\n");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        ++files;
    }
    EXPECT_EQ(files, 2u);  // config.txt and config.txt.bak, no temporary file
}

TEST(WriteWholeFile, MakesANewFileWithoutBackup) {
    TempFolder folder;
    const std::string path = folder.File("fresh.txt");
    ASSERT_TRUE(WriteWholeFile(path, "Left_X = 0;\n").ok());
    EXPECT_EQ(ReadAll(path), "Left_X = 0;\n");
    EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
}

TEST(ReadWholeFile, GivesTheBytesOrHalovanesText) {
    TempFolder folder;
    const std::string path = folder.Write("config.txt", std::string("a\0b\r\n", 5));
    const ReadOutcome read = ReadWholeFile(path);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.bytes, std::string("a\0b\r\n", 5));
    const ReadOutcome missing = ReadWholeFile(folder.File("none.txt"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "File not found");
}

}  // namespace
}  // namespace halozones
