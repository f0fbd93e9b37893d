// The trace log's lines, as the end-to-end suites read them: each event function writes its
// exact text behind a millisecond count, to the file HALO_TRACE_LOG names, appending.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/trace_events.h"
#include "common/trace_log.h"

namespace {

// Sets the variable, or removes it when the value is empty; StopLogging relies on that removal on
// both platforms.
void SetEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value);  // an empty value removes the variable
#else
    if (value[0] == '\0') {
        unsetenv(name);
    } else {
        setenv(name, value, 1);
    }
#endif
}

// Reads the whole file in binary mode and splits it at each '\n', dropping the newline; an empty
// file gives no lines.
std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    std::vector<std::string> lines;
    std::string text = content.str();
    std::size_t start = 0;
    // Each newline found ends one line and moves start past it: for "a\nb\n" the lines are "a" and
    // "b", and start ends at 4, the text's size.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    // Text after the last newline means the file ends with an unterminated line.
    EXPECT_EQ(start, text.size()) << "the last line is not ended";
    return lines;
}

// A log file of this test's own (other builds may run the same test at the same time), named
// by HALO_TRACE_LOG while the test runs.
class TraceLogFile : public ::testing::Test {
  protected:
    // The random number in the name keeps concurrent runs from sharing a file, and the removal
    // makes every test start with no file at that path.
    void SetUp() override {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("halo_trace_test_" + std::to_string(random()) + ".log");
        std::filesystem::remove(path_);
    }
    // Logging is turned off before the file is removed, so no later test inherits HALO_TRACE_LOG
    // naming this path.
    void TearDown() override {
        StopLogging();
        std::filesystem::remove(path_);
    }
    // The variable is set first, then ReopenTraceLog is called so the log picks up the variable's
    // new value; StopLogging does the same with the variable removed.
    void StartLogging() {
        SetEnvironment("HALO_TRACE_LOG", path_.string().c_str());
        halo::ReopenTraceLog();
    }
    void StopLogging() {
        SetEnvironment("HALO_TRACE_LOG", "");
        halo::ReopenTraceLog();
    }

    std::filesystem::path path_;
};

// One event call and the exact text expected after the millisecond count and its space.
struct TraceCase {
    void (*emit)();
    const char* line;
};

// Every line the end-to-end suites look for, and its neighbours.
const TraceCase kCases[] = {
    {[] { halo::TraceBoxShown("Error", "FT_Write - General IO Error..."); },
     "box caption=\"Error\" text=\"FT_Write - General IO Error...\""},
    {[] { halo::TraceBoxShown("Error", ""); }, "box caption=\"Error\" text=\"\""},
    {[] { halo::TraceBoxClosed(); }, "box closed"},
    {[] { halo::TraceSound("resource/start.wav", true); }, "sound resource/start.wav ok"},
    {[] { halo::TraceSound("resource/close.wav", false); }, "sound resource/close.wav failed"},
    {[] { halo::TraceWindowShown(); }, "window shown"},
    {[] { halo::TraceWindowHidden(); }, "window hidden"},
    {[] { halo::TraceWindowHiddenAtStart(); }, "window hidden at start"},
    {[] { halo::TraceWindowMinimizedToTray(); }, "window minimized to tray"},
    {[] { halo::TraceWindowMinimizedToTaskbar(); }, "window minimized to taskbar"},
    {[] { halo::TraceWindowMinimizedAtStart(); }, "window minimized at start"},
    {[] { halo::TraceTrayAdd(true); }, "tray add ok"},
    {[] { halo::TraceTrayAdd(false); }, "tray add failed"},
    {[] { halo::TraceTrayRemoved(); }, "tray removed"},
    {[] { halo::TraceTrayLost(); }, "tray lost"},
    {[] { halo::TraceTimerOn(65535); }, "timer on 65535"},
    {[] { halo::TraceTimerOn(0); }, "timer on 0"},
    {[] { halo::TraceTimerOff(); }, "timer off"},
    {[] { halo::TracePower(4); }, "power 4"},
    {[] { halo::TracePower(0xFFFFFFFFu); }, "power 4294967295"},
    {[] { halo::TraceCaptureBitmap(0, 1920, 60); }, "capture bitmap zone=1 1920x60"},
    {[] { halo::TraceCaptureBitmap(13, 7, 0); }, "capture bitmap zone=14 7x0"},
    {[] { halo::TraceSwatch(0x0080FF); }, "swatch 0080FF"},
    {[] { halo::TraceSwatch(0); }, "swatch 000000"},
    {[] { halo::TraceSwatch(0xABCDEF); }, "swatch ABCDEF"},
    {[] { halo::TraceCloseRequested(); }, "close requested"},
    {[] { halo::TraceExit(); }, "exit"},
};

// All events are emitted in table order while logging is on; logging is then turned off before the
// file is read back.
TEST_F(TraceLogFile, EachEventWritesItsLineBehindANonDecreasingMillisecondCount) {
    StartLogging();
    ASSERT_TRUE(halo::TraceEnabled());
    for (const TraceCase& c : kCases) {
        c.emit();
    }
    StopLogging();

    const std::vector<std::string> lines = ReadLines(path_);
    // One line per case, in the order of kCases.
    ASSERT_EQ(lines.size(), std::size(kCases));
    unsigned long long previous = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // The millisecond count is the text before the first space; it must be present and made of
        // digits only.
        const std::size_t space = line.find(' ');
        ASSERT_NE(space, std::string::npos) << line;
        const std::string stamp = line.substr(0, space);
        ASSERT_FALSE(stamp.empty()) << line;
        ASSERT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << line;
        const unsigned long long milliseconds = std::stoull(stamp);
        // previous starts at 0, so the first count is accepted as it is; each later count may
        // repeat the last one but never fall below it.
        EXPECT_GE(milliseconds, previous) << line;
        previous = milliseconds;
        EXPECT_EQ(line.substr(space + 1), kCases[i].line);
    }
}

TEST_F(TraceLogFile, AppendsToAnExistingLogAndWritesNothingWhenOff) {
    // The temporary stream closes at the end of this statement, so the earlier line is on disk
    // before logging starts; it stays only if the log appends.
    std::ofstream(path_, std::ios::binary) << "12 earlier run\n";
    StopLogging();
    EXPECT_FALSE(halo::TraceEnabled());
    // TraceExit while logging is off must leave the file as it is.
    halo::TraceExit();  // the log is off: no line anywhere

    StartLogging();
    halo::TraceCloseRequested();
    StopLogging();
    halo::TraceExit();

    const std::vector<std::string> lines = ReadLines(path_);
    // Only the earlier line and the one event logged while on: the TraceExit calls before and
    // after wrote nothing.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "12 earlier run");
    // find(' ') + 1 skips the millisecond count, whose value is not checked here.
    EXPECT_EQ(lines[1].substr(lines[1].find(' ') + 1), "close requested");
}

}  // namespace
