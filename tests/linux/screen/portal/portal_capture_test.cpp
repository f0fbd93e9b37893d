// PortalCapture against the mock desktop portal and a private PipeWire daemon: the portal hands
// over a connection to the daemon and a node of GStreamer's videotestsrc, as the desktop portal
// hands over the compositor's screen cast, and the source reads it, is told the sharing stopped,
// is refused, or fails at a portal step.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "halovane/colour_pipeline.h"
#include "platform/linux/screen/portal/portal_capture.h"
#include "tests/linux/screen/portal/pipewire_test_daemon.h"
#include "tests/linux/screen/portal/portal_capture_fixture.h"
#include "tests/linux/screen/portal/portal_test_support.h"
#include "tests/support/child_process.h"

namespace {

using halo::ChannelAverages;
using halo::linux_layer::PortalCapture;
using halo::testing::ChildProcess;
using halo::testing::kPatience;
using halo::testing::kSourceHeight;
using halo::testing::kSourceWidth;
using halo::testing::PortalCastTest;

// videotestsrc's picture: 8 x 8 checkers of pure red and green (red at 0, 0).
const std::vector<std::string> kCheckers = {"pattern=checkers-8"};

// A videotestsrc node offered by the mock portal.
class PortalCaptureTest : public PortalCastTest {
  protected:
    // Starts a producer and the mock portal that offers it.
    void StartCast(const std::string& extraParameters = "") {
        const std::string name = NewName();
        producer_ = daemon_->Producer(name, "RGBx", kCheckers);
        ASSERT_NO_FATAL_FAILURE(OfferNode(name, extraParameters));
    }

    std::unique_ptr<ChildProcess> producer_;
};

TEST_F(PortalCaptureTest, TheSharedScreenIsReadThroughThePortalsConnection) {
    ASSERT_NO_FATAL_FAILURE(StartCast());
    PortalCapture capture(Options());
    ASSERT_NO_FATAL_FAILURE(OpenLinked(capture));
    ASSERT_TRUE(capture.IsOpen());
    EXPECT_EQ(capture.Size().width, static_cast<std::uint32_t>(kSourceWidth));
    EXPECT_EQ(capture.Size().height, static_cast<std::uint32_t>(kSourceHeight));
    capture.PrepareZone(0, {0, 0, 8, 8});
    capture.PrepareZone(1, {56, 0, 16, 8});
    ASSERT_TRUE(WaitForFrames(capture, 0));
    const ChannelAverages red = halo::AverageBlock(capture.CaptureZone(0).pixels);
    EXPECT_EQ((std::vector<int>{red.red, red.green, red.blue}), (std::vector<int>{255, 0, 0}));
    const ChannelAverages edge = halo::AverageBlock(capture.CaptureZone(1).pixels);
    EXPECT_EQ((std::vector<int>{edge.red, edge.green, edge.blue}), (std::vector<int>{0, 127, 0}));
    EXPECT_FALSE(capture.Lost());
    EXPECT_TRUE(std::filesystem::exists(settings_.Path() / "portal_restore_token"));

    // The user stops sharing: the portal closes the session.
    bus_.CloseSession();
    EXPECT_TRUE(halo::testing::ProcessEventsUntil([&] { return Judged(capture); }));
    EXPECT_EQ(capture.LostText(), PortalCapture::StoppedText());
}

TEST_F(PortalCaptureTest, AStreamThatEndsLosesThePicture) {
    ASSERT_NO_FATAL_FAILURE(StartCast());
    PortalCapture capture(Options());
    ASSERT_NO_FATAL_FAILURE(OpenLinked(capture));
    ASSERT_TRUE(WaitForFrames(capture, 0));
    EXPECT_FALSE(capture.Lost());
    producer_.reset();
    EXPECT_TRUE(halo::testing::ProcessEventsUntil([&] { return Judged(capture); }, kPatience));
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
    capture.PrepareZone(0, {0, 0, 4, 4});
    const ChannelAverages black = halo::AverageBlock(capture.CaptureZone(0).pixels);
    EXPECT_EQ((std::vector<int>{black.red, black.green, black.blue}), (std::vector<int>{0, 0, 0}));
}

// Declined at start, then shared through "Share the screen again": the screen takes the shared
// picture's size, which the zones are laid out for, and the zones read the picture.
TEST_F(PortalCaptureTest, AScreenDeclinedAtStartTakesItsSizeWhenSharedAgain) {
    ASSERT_NO_FATAL_FAILURE(StartCast(", \"start_responses\": [1, 0]"));
    PortalCapture capture(Options());
    ASSERT_NO_THROW(capture.Open());
    ASSERT_TRUE(capture.Lost());
    ASSERT_TRUE(capture.CanShareAgain());
    Linked([&] { capture.ShareAgain(); });
    ASSERT_FALSE(capture.Lost());
    EXPECT_EQ(capture.Size().width, static_cast<std::uint32_t>(kSourceWidth));
    EXPECT_EQ(capture.Size().height, static_cast<std::uint32_t>(kSourceHeight));
    capture.PrepareZone(0, {0, 0, 8, 8});
    ASSERT_TRUE(WaitForFrames(capture, 0));
    const ChannelAverages red = halo::AverageBlock(capture.CaptureZone(0).pixels);
    EXPECT_EQ((std::vector<int>{red.red, red.green, red.blue}), (std::vector<int>{255, 0, 0}));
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
