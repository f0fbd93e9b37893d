/*
 * Checks three Linux process helpers: finding this user's other running Halovanes in a fake /proc
 * tree, ending a process by its id, and turning SIGTERM into a call made on the Qt event loop.
 * FakeProcess builds each entry with exe and cwd symbolic links and NUL-separated cmdline and
 * environ files, and FindRunningPrograms is pointed at that folder instead of the real /proc.
 */
#include "platform/linux/system/running_halovane.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/system/termination_signal.h"
#include "tests/support/temp_folder.h"

namespace halo::linux_layer {
namespace {

namespace fs = std::filesystem;

// One process entry of a /proc look-alike: its program, its command line and its folder.
void FakeProcess(const fs::path& proc, const std::string& pid, const std::string& executable,
                 const std::string& commandLine, const std::string& folder,
                 const std::string& environment) {
    const fs::path entry = proc / pid;
    fs::create_directories(entry);
    // The link targets need not exist; only the text of each link is used.
    fs::create_symlink(executable, entry / "exe");
    fs::create_symlink(folder, entry / "cwd");
    std::ofstream(entry / "cmdline", std::ios::binary) << commandLine;
    std::ofstream(entry / "environ", std::ios::binary) << environment;
}

TEST(FindRunningPrograms, FindsThisUsersHalovanesWithTheirArgumentsAndFolder) {
    halo::testing::TempFolder folder;
    const fs::path proc = folder.Path() / "proc";
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs; a plain literal would end at the first \0.
    const std::string here = "HOME=/home/u\0DISPLAY=:1\0LANG=C\0"s;
    FakeProcess(proc, "101", "/usr/bin/halovane", "halovane\0--port\0/dev/ttyUSB0\0"s,
                "/home/u/.config/halovane", here);
    // Linux adds " (deleted)" to the exe link of a program whose file was removed; the expectation
    // below has the suffix dropped.
    FakeProcess(proc, "102", "/opt/kit/halovane (deleted)", "./halovane\0"s, "/opt/kit", here);
    // Names that only begin with halovane, and other programs, must not match.
    FakeProcess(proc, "103", "/usr/bin/halovane-zones", "halovane-zones\0"s, "/tmp", here);
    FakeProcess(proc, "104", "/usr/bin/tintcheck", "tintcheck\0"s, "/tmp", here);
    // Halovanes of other sessions: another X display, the same one with a Wayland display.
    FakeProcess(proc, "105", "/usr/bin/halovane", "halovane\0"s, "/", "DISPLAY=:2\0"s);
    FakeProcess(proc, "106", "/usr/bin/halovane", "halovane\0"s, "/",
                "DISPLAY=:1\0WAYLAND_DISPLAY=wayland-0\0"s);
    // An entry with no files at all, which must be passed over without failing.
    fs::create_directories(proc / "self");
    const auto found = FindRunningPrograms("halovane", {":1", ""}, proc.string());
    ASSERT_EQ(found.size(), 2u);
    // The order of the results is not fixed, so they are told apart by process id.
    const auto& first = found[0].pid == 101 ? found[0] : found[1];
    const auto& second = found[0].pid == 101 ? found[1] : found[0];
    EXPECT_EQ(first.executable, "/usr/bin/halovane");
    EXPECT_EQ(first.arguments, (std::vector<std::string>{"--port", "/dev/ttyUSB0"}));
    EXPECT_EQ(first.folder, "/home/u/.config/halovane");
    // Its own environment, to start it again with (not the editor's).
    EXPECT_EQ(first.environment,
              (std::vector<std::string>{"HOME=/home/u", "DISPLAY=:1", "LANG=C"}));
    EXPECT_EQ(second.pid, 102);
    EXPECT_EQ(second.executable, "/opt/kit/halovane");
    // argv[0] is not counted among the arguments.
    EXPECT_TRUE(second.arguments.empty());
}

TEST(EndProgram, EndsAProcessWithSigterm) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child becomes sleep 30; it exits with 127 if exec fails.
    if (child == 0) {
        execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    EXPECT_TRUE(EndProgram(child, 5000));
    int status = 0;
    // EndProgram leaves the child unreaped, so the test collects its status itself.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

TEST(CallOnTerminationSignal, TurnsSigtermIntoACallOnTheEventLoop) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    int calls = 0;
    CallOnTerminationSignal([&] {
        ++calls;
        QCoreApplication::exit(0);
    });
    // The signal is sent from inside the loop once exec is running; the second timer ends the loop
    // with 1 if no call comes within 10 s.
    QTimer::singleShot(0, [] { kill(getpid(), SIGTERM); });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(calls, 1);
    // Replaces the handler with an empty function, because the one given above captures this
    // test's locals.
    CallOnTerminationSignal({});
}

}  // namespace
}  // namespace halo::linux_layer
