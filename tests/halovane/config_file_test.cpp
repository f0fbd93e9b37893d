/*
 * Tests LoadConfigFile, which reads a file into a LineTable of separate lines and reports failures
 * as ConfigError messages. Shared line-rule cases drive a parameterised test. Further cases cover
 * a line longer than one read, more lines than the table holds, reloading a used table and a
 * relative name. Error tests create each failing condition in a TempFolder and compare the exact
 * message, which differs by platform where the system reports different errors.
 */
#include "halovane/config_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "halovane/config_error.h"
#include "tests/halovane/line_rule_cases.h"
#include "tests/support/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace halo {
namespace {

using testing::LineRuleCase;
using testing::StoredLines;
using testing::TempFolder;

// The message LoadConfigFile fails with, or "" when it loads.
std::string LoadError(const std::string& path) {
    // The exception text is returned rather than let escape, so tests compare messages with
    // EXPECT_EQ. Exceptions of other types still propagate.
    auto table = std::make_unique<LineTable>();
    try {
        LoadConfigFile(path.c_str(), *table);
    } catch (const ConfigError& error) {
        return error.what();
    }
    return "";
}

// StoresTheLinesOfTheFile runs once per LineRuleCase, with each run named by LineRuleCaseName.
class ConfigFileLines : public ::testing::TestWithParam<LineRuleCase> {};

TEST_P(ConfigFileLines, StoresTheLinesOfTheFile) {
    TempFolder folder;
    const std::string path = folder.Write("config.txt", GetParam().input);
    auto table = std::make_unique<LineTable>();
    LoadConfigFile(path.c_str(), *table);
    EXPECT_EQ(StoredLines(*table), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(ConfigFile, ConfigFileLines, ::testing::ValuesIn(testing::LineRuleCases()),
                         testing::LineRuleCaseName);

// A line far longer than one read keeps every byte, and the lines around it stay apart.
TEST(ConfigFile, LineSpanningManyReads) {
    TempFolder folder;
    const std::string long_line(10 * 1024 * 1024 + 7, 'a');
    const std::string path =
        folder.Write("config.txt", "first\r\n" + long_line + "\r\nChannels = 42;\r\n");
    auto table = std::make_unique<LineTable>();
    LoadConfigFile(path.c_str(), *table);
    // Three lines come back, with their CR LF endings removed.
    ASSERT_EQ(table->count, 3);
    EXPECT_EQ(table->lines[0], "first");
    EXPECT_EQ(table->lines[1].size(), long_line.size());
    EXPECT_EQ(table->lines[1], long_line);
    EXPECT_EQ(table->lines[2], "Channels = 42;");
}

TEST(ConfigFile, MoreLinesThanTheTableHoldsKeepsTheFirst) {
    TempFolder folder;
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += "Key" + std::to_string(i) + " = " + std::to_string(i) + ";\r\n";
    }
    const std::string path = folder.Write("config.txt", text);
    auto table = std::make_unique<LineTable>();
    LoadConfigFile(path.c_str(), *table);
    // Key255 at index kCapacity - 1 means the first lines are kept in order, which makes the
    // capacity 256. Later lines are dropped without an exception.
    ASSERT_EQ(table->count, LineTable::kCapacity);
    EXPECT_EQ(table->lines[LineTable::kCapacity - 1], "Key255 = 255;");
}

TEST(ConfigFile, ReloadingStartsOver) {
    TempFolder folder;
    auto table = std::make_unique<LineTable>();
    LoadConfigFile(folder.Write("full.txt", "a\nb\nc\n").c_str(), *table);
    ASSERT_EQ(table->count, 3);
    // A new load resets count, so an empty file leaves 0 lines rather than the earlier 3.
    LoadConfigFile(folder.Write("empty.txt", "").c_str(), *table);
    EXPECT_EQ(table->count, 0);
}

// The program opens "config.txt" by that relative name, in the current working directory.
TEST(ConfigFile, RelativeNameResolvesAgainstWorkingDirectory) {
    TempFolder folder;
    folder.Write("config.txt", "Channels = 42;\n");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    auto table = std::make_unique<LineTable>();
    std::string error;
    // The error is caught into a string, so the working directory is put back before any assertion
    // can end the test.
    try {
        LoadConfigFile("config.txt", *table);
    } catch (const ConfigError& e) {
        error = e.what();
    }
    std::filesystem::current_path(before);
    EXPECT_EQ(error, "");
    EXPECT_EQ(StoredLines(*table), std::vector<std::string>{"Channels = 42;"});
}

TEST(ConfigFileErrors, MissingFile) {
    TempFolder folder;
    EXPECT_EQ(LoadError(folder.File("config.txt")), "File not found");
}

TEST(ConfigFileErrors, FolderOfThatName) {
    TempFolder folder;
    std::filesystem::create_directory(folder.Path() / "config.txt");
    // A directory in the file's place reports access denied, not file not found.
    EXPECT_EQ(LoadError(folder.File("config.txt")), "File access denied");
}

// A path that runs through a file as if it were a folder.
TEST(ConfigFileErrors, PathThroughAFile) {
    TempFolder folder;
    folder.Write("config.txt", "Channels = 42;\n");
    // config.txt is a regular file, so treating it as a folder cannot lead anywhere.
    EXPECT_EQ(LoadError((folder.Path() / "config.txt" / "config.txt").string()),
              "Invalid filename");
}

TEST(ConfigFileErrors, MissingFolder) {
    TempFolder folder;
    const std::string path = (folder.Path() / "missing" / "config.txt").string();
#ifdef _WIN32
    EXPECT_EQ(LoadError(path), "Invalid filename");  // ERROR_PATH_NOT_FOUND
#else
    EXPECT_EQ(LoadError(path), "File not found");  // POSIX reports ENOENT for both
#endif
}

TEST(ConfigFileErrors, NoReadPermission) {
#ifdef _WIN32
    GTEST_SKIP() << "file permissions are POSIX modes here; Windows access lists are not set up";
#else
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root, which reads the file whatever its mode";
    }
    TempFolder folder;
    const std::string path = folder.Write("config.txt", "Channels = 42;\n");
    // With every mode bit removed, the open fails for a non-root user.
    std::filesystem::permissions(path, std::filesystem::perms::none);
    EXPECT_EQ(LoadError(path), "File access denied");
#endif
}

#ifndef _WIN32

TEST(ConfigFileErrors, NameTooLong) {
    TempFolder folder;
    // A 300-byte name is longer than the 255-byte limit common on POSIX file systems.
    EXPECT_EQ(LoadError(folder.File(std::string(300, 'c'))), "Invalid filename");
}

// Lowers the open-file limit to the descriptors already in use, in a child process.
TEST(ConfigFileErrors, TooManyOpenFiles) {
    TempFolder folder;
    const std::string path = folder.Write("config.txt", "Channels = 42;\n");
    // EXPECT_EXIT runs the block in a child process, so the runner's own limit stays untouched.
    // dup(0) returns the lowest free descriptor, and with the soft limit set to that number no new
    // descriptor can open. _exit skips destructors, and only code 0, given for the matching
    // message, passes.
    EXPECT_EXIT(
        {
            const int lowest_free = dup(0);
            close(lowest_free);
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            const rlimit saved = limit;
            limit.rlim_cur = static_cast<rlim_t>(lowest_free);
            auto table = std::make_unique<LineTable>();
            std::string message;
            setrlimit(RLIMIT_NOFILE, &limit);
            try {
                LoadConfigFile(path.c_str(), *table);
            } catch (const ConfigError& error) {
                // The sanitizers' run-time checks of the error object need a free descriptor
                // of their own, so the limit goes back up before the error is looked at.
                setrlimit(RLIMIT_NOFILE, &saved);
                message = error.what();
            }
            _exit(message == "Too many open files" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

#endif

#ifdef __linux__
// /proc/self/mem opens, but reading its first page (never mapped) fails with EIO.
TEST(ConfigFileErrors, ReadErrorGivesItsNumber) {
    EXPECT_EQ(LoadError("/proc/self/mem"), "I/O error 5");
}
#endif

#ifdef _WIN32

// Holds `path` open the way another program might, for the length of a test.
class OpenHandle {
  public:
    // A failed open leaves INVALID_HANDLE_VALUE, which IsOpen reports and the destructor skips.
    // Copying is deleted so the handle is closed only once.
    OpenHandle(const std::string& path, DWORD access, DWORD share)
        : handle_(CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    OpenHandle(const OpenHandle&) = delete;
    OpenHandle& operator=(const OpenHandle&) = delete;
    ~OpenHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_;
};

TEST(ConfigFileErrors, FileHeldOpenForWriting) {
    TempFolder folder;
    const std::string path = folder.Write("config.txt", "Channels = 42;\n");
    struct Holder {
        const char* how;
        DWORD share;
    };
    const Holder holders[] = {
        {"not shared", 0},
        {"shared for writing only", FILE_SHARE_WRITE},
        {"shared for reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE},
    };
    for (const Holder& holder : holders) {
        // Each writer closes at the end of its loop pass, before the next share mode is tried. 32
        // is the sharing-violation code, expected even when the writer shares reading.
        OpenHandle writer(path, GENERIC_WRITE, holder.share);
        ASSERT_TRUE(writer.IsOpen()) << holder.how;
        EXPECT_EQ(LoadError(path), "I/O error 32") << "writer " << holder.how;
    }
}

// Any system error without a text of its own shows its number.
TEST(ConfigFileErrors, OtherErrorsGiveTheirNumber) {
    TempFolder folder;
    EXPECT_EQ(LoadError(folder.File("con?fig.txt")), "I/O error 123");  // ERROR_INVALID_NAME
}

TEST(ConfigFile, OtherReadersMayShareTheFile) {
    TempFolder folder;
    const std::string path = folder.Write("config.txt", "Channels = 42;\n");
    // The load succeeds beside a reader that shares only reading, so the load asks for no write
    // access.
    OpenHandle reader(path, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(LoadError(path), "");
}

#endif

}  // namespace
}  // namespace halo
