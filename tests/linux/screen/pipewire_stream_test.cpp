// PipeWireStream and PortalCapture against a real PipeWire daemon in a private runtime folder,
// fed by GStreamer's videotestsrc through pipewiresink, which sends rows packed without a
// stride. There is no session manager: the test links the producer's port to the stream's with
// pw-link, as the desktop's session manager does for a screen cast. The pictures have exactly known
// pixels (8 x 8 checkers of pure red and green, one solid colour), so the zones' averages are
// exact; the stream's four pixel orders are each checked. PortalCapture gets the daemon's
// connection from the mock desktop portal, as the real portal hands it over.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "capture/colour_pipeline.h"
#include "platform/linux/screen/pipewire_stream.h"
#include "platform/linux/screen/portal_capture.h"
#include "tests/linux/screen/portal_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace {

using halo::ChannelAverages;
using halo::linux_layer::PipeWireStream;
using halo::linux_layer::PipeWireTarget;
using halo::linux_layer::PortalCapture;
using halo::linux_layer::PortalCaptureOptions;
using halo::testing::ChildProcess;
using halo::testing::ScopedEnvironment;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr auto kPatience = std::chrono::seconds(15);

// A PipeWire daemon in a runtime folder of its own, for one suite.
class PipeWireDaemon {
  public:
    PipeWireDaemon() {
        char folder[] = "/tmp/halo-pw-XXXXXX";  // short: the socket's path has a length limit
        if (mkdtemp(folder) == nullptr) {
            problem_ = "cannot make a runtime folder";
            return;
        }
        runtime_ = folder;
        daemon_ =
            std::make_unique<ChildProcess>(ChildProcess::Launch{{"pipewire"}, Environment(), -1});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!std::filesystem::exists(Socket())) {
            if (std::chrono::steady_clock::now() > deadline || !daemon_->Started()) {
                problem_ = "the pipewire daemon did not open its socket " + Socket().string();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    PipeWireDaemon(const PipeWireDaemon&) = delete;
    PipeWireDaemon& operator=(const PipeWireDaemon&) = delete;
    ~PipeWireDaemon() {
        daemon_.reset();
        if (!runtime_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(runtime_, ignored);
        }
    }

    // Empty when the daemon runs; otherwise why it does not.
    const std::string& Problem() const { return problem_; }
    const std::filesystem::path& Runtime() const { return runtime_; }
    std::filesystem::path Socket() const { return runtime_ / "pipewire-0"; }

    // Everything the daemon's programs need: this runtime folder, and state and settings
    // folders inside it, away from the user's.
    std::vector<std::pair<std::string, std::string>> Environment() const {
        return {{"XDG_RUNTIME_DIR", runtime_.string()},
                {"PIPEWIRE_RUNTIME_DIR", runtime_.string()},
                {"XDG_STATE_HOME", (runtime_ / "state").string()},
                {"XDG_CONFIG_HOME", (runtime_ / "config").string()}};
    }

    // A video node named `name` showing `pattern` (videotestsrc's properties) in `format`.
    std::unique_ptr<ChildProcess> Producer(const std::string& name, const std::string& format,
                                           const std::vector<std::string>& pattern) const {
        std::vector<std::string> arguments = {"gst-launch-1.0", "-q", "videotestsrc"};
        arguments.insert(arguments.end(), pattern.begin(), pattern.end());
        arguments.insert(
            arguments.end(),
            {"!",
             "video/x-raw,format=" + format + ",width=" + std::to_string(kWidth) +
                 ",height=" + std::to_string(kHeight) + ",framerate=30/1",
             "!", "pipewiresink", "mode=provide", "stream-properties=props,node.name=" + name});
        return std::make_unique<ChildProcess>(ChildProcess::Launch{arguments, Environment(), -1});
    }

  private:
    std::filesystem::path runtime_;
    std::string problem_;
    std::unique_ptr<ChildProcess> daemon_;
};

// What `command` writes to its standard output (the test's environment names the daemon).
std::string Output(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            text += buffer;
        }
        pclose(pipe);
    }
    return text;
}

// Links the producer `producer`'s output port to the stream's input port once both exist;
// true when linked.
bool TryLink(const std::string& producer) {
    const std::string inputs = Output("pw-link -i");
    const std::string prefix = std::string(PipeWireStream::kNodeName) + ":";
    const std::size_t at = inputs.find(prefix);
    const std::string outputs = Output("pw-link -o");
    if (at == std::string::npos || outputs.find(producer + ":out_0") == std::string::npos) {
        return false;
    }
    const std::string input = inputs.substr(at, inputs.find('\n', at) - at);
    return std::system(
               ("pw-link '" + producer + ":out_0' '" + input + "' >/dev/null 2>&1").c_str()) == 0;
}

bool Link(const std::string& producer) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!TryLink(producer)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

class PipeWireTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { daemon_ = new PipeWireDaemon; }
    static void TearDownTestSuite() {
        delete daemon_;
        daemon_ = nullptr;
    }

    void SetUp() override {
        if (!daemon_->Problem().empty()) {
            GTEST_SKIP() << "no PipeWire daemon: " << daemon_->Problem();
        }
        for (const auto& [name, value] : daemon_->Environment()) {
            environment_.push_back(std::make_unique<ScopedEnvironment>(name, value));
        }
        environment_.push_back(
            std::make_unique<ScopedEnvironment>("PIPEWIRE_REMOTE", std::nullopt));
    }

    // A node name no other test uses.
    static std::string NewName() {
        static int serial = 0;
        return "halo-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    }

    static inline PipeWireDaemon* daemon_ = nullptr;
    std::vector<std::unique_ptr<ScopedEnvironment>> environment_;
};

// The averages of the width x height zone at (x, y) of the stream's latest frame.
ChannelAverages ZoneAverages(const PipeWireStream& stream, std::uint32_t x, std::uint32_t y,
                             std::uint16_t width, std::uint16_t height) {
    std::vector<std::uint8_t> pixels(4u * width * height, 0xAB);
    stream.CopyRect(x, y, width, height, pixels.data(), 4u * width);
    return halo::AverageBlock({pixels.data(), 4 * static_cast<std::ptrdiff_t>(width), width, height,
                               halo::PixelFormat::Bgrx32});
}

struct Zone {
    std::uint32_t x, y;
    std::uint16_t width, height;
    ChannelAverages expected;
};

struct PictureCase {
    const char* name;
    const char* format;
    std::vector<std::string> pattern;
    std::vector<Zone> zones;
};

// checkers-8 on 64 x 48: 8 x 8 squares, red at (0, 0), green beside and below it.
const std::vector<Zone> kCheckerZones = {
    {0, 0, 8, 8, {255, 0, 0}},
    {8, 0, 8, 8, {0, 255, 0}},
    {8, 8, 8, 8, {255, 0, 0}},
    {48, 40, 8, 8, {0, 255, 0}},
    {0, 0, 16, 8, {127, 127, 0}},
    // Half past the right edge: 8 green columns and 8 black ones.
    {56, 0, 16, 8, {0, 127, 0}},
    // Half past the bottom edge (a green square above it), and wholly outside.
    {0, 44, 8, 8, {0, 127, 0}},
    {100, 100, 4, 4, {0, 0, 0}},
};
const std::vector<std::string> kCheckers = {"pattern=checkers-8"};
const std::vector<std::string> kSolid = {"pattern=solid-color", "foreground-color=0xFF10E080"};
const std::vector<Zone> kSolidZones = {
    {0, 0, 64, 48, {0x10, 0xE0, 0x80}},
    {63, 47, 1, 1, {0x10, 0xE0, 0x80}},
};

class PipeWirePictureTest : public PipeWireTest,
                            public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PipeWirePictureTest, ZonesAverageTheLatestFrameExactly) {
    const PictureCase& picture = GetParam();
    const std::string name = NewName();
    const auto producer = daemon_->Producer(name, picture.format, picture.pattern);
    PipeWireStream stream;
    PipeWireTarget target;
    target.nodeName = name;
    ASSERT_NO_THROW(stream.Open(target, kPatience));
    ASSERT_TRUE(Link(name));
    ASSERT_TRUE(stream.WaitForFormat(kPatience)) << stream.EndReason();
    EXPECT_STREQ(stream.CurrentFormat().name, picture.format);
    EXPECT_EQ(stream.CurrentFormat().width, static_cast<std::uint32_t>(kWidth));
    EXPECT_EQ(stream.CurrentFormat().height, static_cast<std::uint32_t>(kHeight));
    ASSERT_TRUE(stream.WaitForFrame(0, kPatience)) << stream.EndReason();
    for (const Zone& zone : picture.zones) {
        const ChannelAverages got = ZoneAverages(stream, zone.x, zone.y, zone.width, zone.height);
        EXPECT_EQ(got.red, zone.expected.red) << "zone at " << zone.x << "," << zone.y;
        EXPECT_EQ(got.green, zone.expected.green) << "zone at " << zone.x << "," << zone.y;
        EXPECT_EQ(got.blue, zone.expected.blue) << "zone at " << zone.x << "," << zone.y;
    }
    EXPECT_FALSE(stream.Ended()) << stream.EndReason();
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PipeWirePictureTest,
    ::testing::Values(PictureCase{"CheckersBGRx", "BGRx", kCheckers, kCheckerZones},
                      PictureCase{"CheckersBGRA", "BGRA", kCheckers, kCheckerZones},
                      PictureCase{"CheckersRGBx", "RGBx", kCheckers, kCheckerZones},
                      PictureCase{"CheckersRGBA", "RGBA", kCheckers, kCheckerZones},
                      PictureCase{"SolidBGRx", "BGRx", kSolid, kSolidZones},
                      PictureCase{"SolidRGBA", "RGBA", kSolid, kSolidZones}),
    [](const ::testing::TestParamInfo<PictureCase>& entry) { return entry.param.name; });

TEST(PipeWireStreamBeforeAnyFrame, ZonesReadBlack) {
    PipeWireStream stream;
    std::vector<std::uint8_t> pixels(4 * 8 * 4, 0xAB);
    stream.CopyRect(0, 0, 8, 4, pixels.data(), 4 * 8);
    EXPECT_EQ(pixels, std::vector<std::uint8_t>(4 * 8 * 4, 0));
    EXPECT_EQ(stream.FrameCount(), 0u);
    EXPECT_FALSE(stream.Ended());
}

TEST_F(PipeWireTest, AProducerThatEndsEndsTheStreamAndItsLastFrameStays) {
    const std::string name = NewName();
    auto producer = daemon_->Producer(name, "BGRx", kSolid);
    PipeWireStream stream;
    PipeWireTarget target;
    target.nodeName = name;
    ASSERT_NO_THROW(stream.Open(target, kPatience));
    ASSERT_TRUE(Link(name));
    ASSERT_TRUE(stream.WaitForFrame(0, kPatience)) << stream.EndReason();
    producer.reset();
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!stream.Ended() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(stream.Ended());
    EXPECT_FALSE(stream.EndReason().empty());
    const ChannelAverages last = ZoneAverages(stream, 0, 0, 4, 4);
    EXPECT_EQ(last.red, 0x10);
    EXPECT_EQ(last.green, 0xE0);
    EXPECT_EQ(last.blue, 0x80);
}

TEST_F(PipeWireTest, ANodeThatDoesNotAppearIsReported) {
    PipeWireStream stream;
    PipeWireTarget target;
    target.nodeName = NewName();
    try {
        stream.Open(target, std::chrono::milliseconds(300));
        ADD_FAILURE() << "opened a stream of a node that does not exist";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(target.nodeName), std::string::npos);
    }
    EXPECT_FALSE(stream.IsOpen());
}

// PortalCapture: the mock portal hands over a connection to the test's daemon and the producer's
// node, as the desktop portal hands over the compositor's screen cast.
class PortalCaptureTest : public PipeWireTest {
  protected:
    void SetUp() override {
        PipeWireTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        halo::testing::EnsureQtApplication();
        if (!bus_.Running()) {
            GTEST_SKIP() << "cannot start a private D-Bus daemon (dbus-daemon)";
        }
    }

    // Starts a producer and the mock portal that offers it.
    void StartCast(const std::string& extraParameters = "") {
        const std::string name = NewName();
        producerName_ = name;
        producer_ = daemon_->Producer(name, "RGBx", kCheckers);
        PipeWireStream finder;  // only to learn the node's id
        PipeWireTarget target;
        target.nodeName = name;
        ASSERT_NO_THROW(finder.Open(target, kPatience));
        const std::uint32_t node = finder.NodeId();
        finder.Close();
        ASSERT_TRUE(bus_.StartPortal("{\"node_id\": " + std::to_string(node) +
                                     ", \"pipewire_socket\": \"" + daemon_->Socket().string() +
                                     "\"" + extraParameters + "}"));
    }

    PortalCaptureOptions Options() const {
        PortalCaptureOptions options;
        options.portal.settingsFolder = settings_.Path();
        options.portal.busAddress = bus_.Address();
        options.portal.callTimeout = std::chrono::seconds(10);
        options.portal.consentTimeout = std::chrono::seconds(10);
        options.formatTimeout = kPatience;
        return options;
    }

    // Waits (running the event loop) for a frame newer than the first `after`.
    static bool WaitForFrames(const PortalCapture& capture, std::uint64_t after) {
        return halo::testing::ProcessEventsUntil(
            [&] { return capture.Stream().FrameCount() > after; }, kPatience);
    }

    // Opens `capture`, linking its stream to the producer while Open waits for the format.
    void OpenLinked(PortalCapture& capture) {
        QTimer linker;
        bool linked = false;
        QObject::connect(&linker, &QTimer::timeout,
                         [&] { linked = linked || TryLink(producerName_); });
        linker.start(100);
        ASSERT_NO_THROW(capture.Open());
        EXPECT_TRUE(linked);
    }

    halo::testing::MockPortalBus bus_;
    halo::testing::TempFolder settings_;
    std::string producerName_;
    std::unique_ptr<ChildProcess> producer_;
};

TEST_F(PortalCaptureTest, TheSharedScreenIsReadThroughThePortalsConnection) {
    ASSERT_NO_FATAL_FAILURE(StartCast());
    PortalCapture capture(Options());
    ASSERT_NO_FATAL_FAILURE(OpenLinked(capture));
    ASSERT_TRUE(capture.IsOpen());
    EXPECT_EQ(capture.Size().width, static_cast<std::uint32_t>(kWidth));
    EXPECT_EQ(capture.Size().height, static_cast<std::uint32_t>(kHeight));
    capture.PrepareZone(0, 8, 8);
    capture.PrepareZone(1, 16, 8);
    ASSERT_TRUE(WaitForFrames(capture, 0));
    const ChannelAverages red = halo::AverageBlock(capture.CaptureZone(0, 0, 0).pixels);
    EXPECT_EQ((std::vector<int>{red.red, red.green, red.blue}), (std::vector<int>{255, 0, 0}));
    const ChannelAverages edge = halo::AverageBlock(capture.CaptureZone(1, 56, 0).pixels);
    EXPECT_EQ((std::vector<int>{edge.red, edge.green, edge.blue}), (std::vector<int>{0, 127, 0}));
    EXPECT_FALSE(capture.Lost());
    EXPECT_TRUE(std::filesystem::exists(settings_.Path() / "portal_restore_token"));

    // The user stops sharing: the portal closes the session.
    bus_.CloseSession();
    EXPECT_TRUE(halo::testing::ProcessEventsUntil([&] { return capture.Lost(); }));
    EXPECT_EQ(capture.LostText(), PortalCapture::StoppedText());
}

TEST_F(PortalCaptureTest, AStreamThatEndsLosesThePicture) {
    ASSERT_NO_FATAL_FAILURE(StartCast());
    PortalCapture capture(Options());
    ASSERT_NO_FATAL_FAILURE(OpenLinked(capture));
    ASSERT_TRUE(WaitForFrames(capture, 0));
    EXPECT_FALSE(capture.Lost());
    producer_.reset();
    EXPECT_TRUE(halo::testing::ProcessEventsUntil([&] { return capture.Lost(); }, kPatience));
    EXPECT_EQ(capture.LostText(), PortalCapture::StoppedText());
}

TEST_F(PortalCaptureTest, ARefusalOpensWithoutAPicture) {
    ASSERT_NO_FATAL_FAILURE(StartCast(", \"start_response\": 1"));
    PortalCapture capture(Options());
    ASSERT_NO_THROW(capture.Open());
    EXPECT_TRUE(capture.IsOpen());
    EXPECT_TRUE(capture.Lost());
    EXPECT_NE(capture.LostText().find("Sharing the screen with Halovane was declined"),
              std::string::npos);
    EXPECT_EQ(capture.Size().width, 0u);
    EXPECT_EQ(capture.Size().height, 0u);
    // Zones still work, and read black.
    capture.PrepareZone(0, 4, 4);
    const ChannelAverages black = halo::AverageBlock(capture.CaptureZone(0, 0, 0).pixels);
    EXPECT_EQ((std::vector<int>{black.red, black.green, black.blue}), (std::vector<int>{0, 0, 0}));
}

TEST_F(PortalCaptureTest, AFailedPortalStepThrowsItsText) {
    ASSERT_NO_FATAL_FAILURE(StartCast(", \"select_response\": 2"));
    PortalCapture capture(Options());
    try {
        capture.Open();
        ADD_FAILURE() << "opened without a screen cast";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("(response 2)"), std::string::npos)
            << error.what();
    }
    EXPECT_FALSE(capture.IsOpen());
    EXPECT_FALSE(capture.Lost());
}

}  // namespace
