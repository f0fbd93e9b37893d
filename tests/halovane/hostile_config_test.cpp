// Hostile config.txt files and what Halovane's start-up makes of each, on the fake platform and
// the fake driver: the box shown (if any) and what start-up got done before it stopped.
// The line rules themselves are tested on the loader; here every case goes through Start.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "halovane/halovane_app.h"
#include "link/device_link.h"
#include "tests/support/temp_folder.h"
#include "tools/fakes/fake_d2xx.h"
#include "tools/fakes/fake_halovane_platform.h"
#include "tools/fakes/fake_screen_capture.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace halovane {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using halo::D2xxFunction;

// How the case puts config.txt in place.
enum class Setup {
    File,                // a file with the case's bytes
    Folder,              // a folder named config.txt
    HeldOpenForWriting,  // the file, held open for writing by someone else during start-up
    NoReadPermission,    // the file, with every permission taken away
};

// What start-up leaves behind.
struct Outcome {
    std::string box;  // the start-up error box's text; empty when start-up went through
    int frameLength;
    int threshold;
    int timerInterval;
    bool desktopDCTaken;
    // Makes the box's text on demand instead of `box`: a text of many megabytes would
    // otherwise be built (and copied by the test registry) in every process of the suite.
    std::string (*makeBox)() = nullptr;

    std::string Box() const { return makeBox != nullptr ? makeBox() : box; }
};

struct HostileCase {
    const char* name;
    Setup setup;
    std::string (*bytes)();  // made on demand: some cases are many megabytes
    Outcome expected;
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

// Start-up that went through without a key: every key is 1.
const Outcome kAllKeysOne{"", 2, 1, 1, true};
// A file error: nothing read, nothing applied, the window-design interval of 100 ms kept.
Outcome FileError(const char* box) {
    return {box, 0, 0, 100, false};
}
// A value error at "Channels", the first key read: the file was read and the DC taken.
Outcome ChannelsError(std::string box) {
    return {std::move(box), 0, 0, 100, true};
}
Outcome ChannelsError(std::string (*makeBox)()) {
    return {"", 0, 0, 100, true, makeBox};
}

// Deterministic bytes of every value, as a binary file would hold.
std::string Junk(std::size_t size, std::uint32_t seed, bool lineBreaksAllowed) {
    std::string bytes;
    bytes.reserve(size);
    std::uint32_t state = seed;
    while (bytes.size() < size) {
        state = state * 1664525u + 1013904223u;
        const char c = static_cast<char>(state >> 24);
        if (!lineBreaksAllowed && (c == '\n' || c == '\x1a')) {
            continue;
        }
        bytes.push_back(c);
    }
    return bytes;
}

// `text` as UTF-16 with its byte-order mark, little- or big-endian.
std::string Utf16(const std::string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : text) {
        if (bigEndian) {
            bytes.push_back('\0');
            bytes.push_back(c);
        } else {
            bytes.push_back(c);
            bytes.push_back('\0');
        }
    }
    return bytes;
}

constexpr std::size_t kTenMegabytes = 10 * 1024 * 1024;

std::string ValueMessage(const std::string& value) {
    return "'" + value + "' is not a valid integer value.";
}

const HostileCase kCases[] = {
    // Only the first 256 lines are kept; what follows them is never looked at, not even a
    // value that is not a number.
    {"MoreThan256Lines",
     Setup::File,
     [] {
         std::string text;
         for (int i = 0; i < 255; ++i) {
             text += "note " + std::to_string(i) + "\r\n";
         }
         text += "Threshold = 9;\r\n";  // line 256
         text += "Channels = 42;\r\nTimerFrame = soon;\r\n";
         for (int i = 0; i < 1000; ++i) {
             text += "Brightness = " + std::to_string(i) + ";\r\n";
         }
         return text;
     },
     {"", 2, 9, 1, true}},
    // A 10 MB line: ten million leading zeros do not count against the number.
    {"TenMegabyteLineOfLeadingZeros",
     Setup::File,
     [] {
         return "Channels = " + std::string(kTenMegabytes, '0') + "42;\nThreshold = $0" +
                std::string(kTenMegabytes, '0') + "7;\n";
     },
     {"", 43, 7, 1, true}},
    // A 10 MB value that is too big: the box quotes all of it.
    {"TenMegabyteNumber", Setup::File,
     [] { return "Channels = " + std::string(kTenMegabytes, '9') + ";\n"; },
     ChannelsError([] { return ValueMessage(std::string(kTenMegabytes, '9')); })},
    // NUL bytes are kept as bytes: one inside a key hides it, one before a key does not.
    {"NulBytesAroundKeys",
     Setup::File,
     [] { return "Chan\0nels = 42;\n\0Threshold = 7;\nTimer\0Frame\0 = 5;\n"s; },
     {"", 2, 7, 1, true}},
    // A NUL inside the value makes it no number; the box's text ends at the NUL, as a
    // zero-terminated message does.
    {"NulByteInsideTheValue", Setup::File,
     [] {
         return "Channels = 4\0"
                "2;\n"s;
     },
     ChannelsError("'4.")},
    {"BinaryJunk", Setup::File, [] { return Junk(64 * 1024, 12345, true); }, kAllKeysOne},
    {"BinaryJunkThenSettings",
     Setup::File,
     [] { return Junk(8 * 1024, 777, false) + "\nChannels = 42;\nThreshold = 7;\n"; },
     {"", 43, 7, 1, true}},
    // A UTF-8 byte-order mark is three more bytes before the key; the key is still found.
    {"Utf8ByteOrderMark",
     Setup::File,
     [] {
         return "\xEF\xBB\xBF"
                "Channels = 42;\r\nThreshold = 7;\r\n"s;
     },
     {"", 43, 7, 1, true}},
    // UTF-16 text read as 8-bit bytes: a NUL between every two characters, so no key matches.
    {"Utf16LittleEndian", Setup::File,
     [] { return Utf16("Channels = 42;\r\nThreshold = 7;\r\nTimerFrame = x;\r\n", false); },
     kAllKeysOne},
    {"Utf16BigEndian", Setup::File,
     [] { return Utf16("Channels = 42;\r\nThreshold = 7;\r\nTimerFrame = x;\r\n", true); },
     kAllKeysOne},
    // Lines separated by carriage returns alone are one line: every key takes its first value.
    {"CarriageReturnsOnlyBetweenLines",
     Setup::File,
     [] { return "Channels = 42;\rThreshold = 7;\rTimerFrame = 20;\r"s; },
     {"", 43, 42, 42, true}},
    {"NothingButCarriageReturns", Setup::File, [] { return std::string(1000, '\r'); }, kAllKeysOne},
    {"CtrlZFirst", Setup::File,
     [] {
         return "\x1a"
                "Channels = 42;\nThreshold = 7;\n"s;
     },
     kAllKeysOne},
    {"CtrlZInsideAKey",
     Setup::File,
     [] { return "Chan\x1anels = 42;\nThreshold = 7;\n"s; },
     {"", 2, 7, 1, true}},
    {"CtrlZStartsALine",
     Setup::File,
     [] { return "Channels = 42;\r\n\x1aThreshold = 7;\r\nTimerFrame = x;\r\n"s; },
     {"", 43, 1, 1, true}},
    // After a lone CR the line goes on, so the Ctrl-Z is inside it and cuts the rest.
    {"CtrlZAfterALoneCarriageReturn",
     Setup::File,
     [] { return "Channels = 42;\r\x1aThreshold = 7;\nTimerFrame = 20;\n"s; },
     {"", 43, 1, 20, true}},
    // A Ctrl-Z before the ";" leaves a line without one, so its value text is empty.
    {"CtrlZBeforeTheSemicolon",
     Setup::File,
     [] { return "Channels = 42;\nThreshold = 7\x1a;\n"s; },
     {ValueMessage(""), 43, 0, 100, true}},
    {"ElevenDigits", Setup::File, [] { return "Channels = 12345678901;\n"s; },
     ChannelsError(ValueMessage("12345678901"))},
    {"ElevenDigitsNegative", Setup::File, [] { return "Channels = -12345678901;\n"s; },
     ChannelsError(ValueMessage("-12345678901"))},
    {"DollarWithNineSignificantDigits", Setup::File, [] { return "Channels = $123456789;\n"s; },
     ChannelsError(ValueMessage("$123456789"))},
    // $012345678 is $12345678: low 16 bits $5678 = 22136, plus 1 is 22137, low byte 121.
    {"DollarWithNineDigitsLeadingZero",
     Setup::File,
     [] { return "Channels = $012345678;\n"s; },
     {"", 121, 1, 1, true}},
    {"FolderNamedConfigTxt", Setup::Folder, nullptr, FileError("File access denied.")},
    {"HeldOpenForWriting", Setup::HeldOpenForWriting, [] { return "Channels = 42;\n"s; },
     FileError("I/O error 32.")},
    {"NoReadPermission", Setup::NoReadPermission, [] { return "Channels = 42;\n"s; },
     FileError("File access denied.")},
};

std::string CaseName(const ::testing::TestParamInfo<HostileCase>& info) {
    return info.param.name;
}

#ifdef _WIN32
// Holds a file open for writing, without sharing it for reading, as an editor might.
class Writer {
  public:
    explicit Writer(const std::string& path)
        : handle_(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_;
};
#endif

class HostileConfigTest : public ::testing::TestWithParam<HostileCase> {
  protected:
    void SetUp() override { previous_ = fs::current_path(); }
    void TearDown() override { fs::current_path(previous_); }

    fs::path previous_;
    halo::testing::TempFolder folder_;
    halo::FakeD2xx driver;
    FakeHalovanePlatform platform;
    FakeScreenCapture screen{platform.log};
    halo::DeviceLink link{driver.Api(), platform};
    HalovaneApp app{platform, screen, link, &screen};
};

TEST_P(HostileConfigTest, StartUpShowsTheExpectedOutcome) {
    const HostileCase& c = GetParam();
    const std::string path = folder_.File("config.txt");
    switch (c.setup) {
        case Setup::Folder:
            fs::create_directory(path);
            break;
        case Setup::HeldOpenForWriting:
#ifndef _WIN32
            GTEST_SKIP() << "not applicable here: POSIX has no mandatory file locks, so a writer "
                            "elsewhere does not stop the file from being read";
#endif
            folder_.Write("config.txt", c.bytes());
            break;
        case Setup::NoReadPermission:
#ifdef _WIN32
            GTEST_SKIP() << "file permissions are POSIX modes here; Windows access lists are "
                            "not set up";
#else
            if (geteuid() == 0) {
                GTEST_SKIP() << "running as root, which reads the file whatever its mode";
            }
            folder_.Write("config.txt", c.bytes());
            fs::permissions(path, fs::perms::none);
#endif
            break;
        case Setup::File:
            folder_.Write("config.txt", c.bytes());
            break;
    }
    fs::current_path(folder_.Path());
    screen.size = {1600, 900};

#ifdef _WIN32
    std::unique_ptr<Writer> writer;
    if (c.setup == Setup::HeldOpenForWriting) {
        writer = std::make_unique<Writer>(path);
        ASSERT_TRUE(writer->IsOpen());
    }
#endif
    app.OnStart();

    const Outcome& expected = c.expected;
    const std::string expectedBox = expected.Box();
    if (expectedBox.empty()) {
        EXPECT_TRUE(platform.boxes.empty()) << platform.boxes.front().text.substr(0, 200);
    } else {
        ASSERT_EQ(platform.boxes.size(), 1u);
        EXPECT_EQ(platform.boxes[0].caption, kApplicationTitle);
        // Compared by size first, so a 10 MB mismatch does not print both texts in full.
        ASSERT_EQ(platform.boxes[0].text.size(), expectedBox.size())
            << platform.boxes[0].text.substr(0, 200);
        EXPECT_TRUE(platform.boxes[0].text == expectedBox) << expectedBox.substr(0, 200);
    }
    EXPECT_EQ(app.FrameLength(), expected.frameLength);
    EXPECT_EQ(app.Adjustments().Threshold, expected.threshold);
    EXPECT_EQ(app.TimerInterval(), expected.timerInterval);
    EXPECT_EQ(screen.open, expected.desktopDCTaken);

    // The device was opened and set up before the file was read, and stays open either way.
    EXPECT_EQ(driver.CallCount(D2xxFunction::ClrDtr), 1u);
    EXPECT_EQ(driver.CallCount(D2xxFunction::Close), 0u);

    // Start-up either went all the way or stopped with the window shown and no frames coming.
    const bool started = expectedBox.empty();
    EXPECT_EQ(app.CaptureReady(), started);
    EXPECT_EQ(platform.hiddenAtStart, started);
    EXPECT_EQ(app.TimerEnabled(), started);
    EXPECT_EQ(platform.timerArmed, started);
    const auto bitmaps = std::count(screen.hasBitmap.begin(), screen.hasBitmap.end(), true);
    EXPECT_EQ(bitmaps, started ? 14 : 0);  // without zone keys every zone is 1 percent

    // The program still runs: a tick either sends a frame or, after a stopped start-up, only
    // checks the device; the close label ends it.
    app.OnTick();
    EXPECT_EQ(driver.CallCount(D2xxFunction::Write), started ? 1u : 0u);
    app.OnCloseClicked();
    EXPECT_TRUE(platform.closeRequested);
    EXPECT_EQ(driver.CallCount(D2xxFunction::Close), 1u);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileConfigTest, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace halovane
