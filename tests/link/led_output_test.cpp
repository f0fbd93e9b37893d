// The LED output behind the device link: frames through the LED map and the protocol, a network
// that refuses frames, and a serial controller that goes away and comes back.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/device_link.h"
#include "link/led_output.h"
#include "link/led_output_driver.h"
#include "link/serial_transport.h"
#include "tools/fakes/fake_d2xx.h"
#include "tools/fakes/fake_dialogs.h"

namespace halo {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

struct FakeTransport : LedTransport {
    FtStatus Open() override {
        ++opens;
        open = openStatus == kFtOk;
        return openStatus;
    }
    FtStatus Send(const std::uint8_t* bytes, std::size_t size) override {
        sent.emplace_back(bytes, bytes + size);
        return sendStatus;
    }
    FtStatus Health() override { return health; }
    void Close() override { open = false; }
    bool DeviceAppeared() override { return appeared; }
    const char* ErrorText() override { return "Connection refused"; }

    FtStatus openStatus = kFtOk;
    FtStatus sendStatus = kFtOk;
    FtStatus health = kFtOk;
    bool appeared = false;
    bool open = false;
    int opens = 0;
    std::vector<Bytes> sent;
};

struct RecordedNotices : OutputNotices {
    void ControllerState(State state, std::string_view detail) override {
        told.push_back({state, std::string(detail)});
    }
    std::vector<std::pair<State, std::string>> told;
};

std::chrono::steady_clock::time_point fakeNow{};
std::chrono::steady_clock::time_point FakeClock() {
    return fakeNow;
}

class LedOutputTest : public ::testing::Test {
  protected:
    LedOutput& Make(LedOutputSetup setup) {
        output_.emplace(setup, transport, &notices, &FakeClock);
        return *output_;
    }
    // A frame with zone n = (n, n, n) for the first three zones ("Channels" 9).
    static Bytes Frame() { return {0xFF, 1, 1, 1, 2, 2, 2, 3, 3, 3}; }

    FakeTransport transport;
    RecordedNotices notices;
    std::optional<LedOutput> output_;
};

TEST_F(LedOutputTest, ThroughTheDeviceLinkAFrameBecomesTheStripInTheControllersProtocol) {
    LedOutputSetup setup;
    setup.kind = ControllerKind::Adalight;
    setup.map = SpreadLeds(4);
    LedOutput& output = Make(setup);
    const D2xxApi api = LedOutputDriver(output);
    FakeDialogs dialogs;
    DeviceLink link(api, dialogs);
    link.SetHalovanePortParams();
    ASSERT_EQ(link.OpenAtStartup("any"), kFtOk);
    const Bytes frame = Frame();
    std::copy(frame.begin(), frame.end(), link.FrameBuffer.begin());
    EXPECT_EQ(link.GetQueueStatus(), kFtOk);
    EXPECT_EQ(link.WriteBuffer(10), 10u);
    ASSERT_EQ(transport.sent.size(), 1u);
    // Four LEDs over three zones: the first zone drives two.
    EXPECT_EQ(transport.sent[0],
              (Bytes{'A', 'd', 'a', 0, 3, 0x56, 1, 1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3}));
    EXPECT_TRUE(dialogs.shown.empty());
    // Halovane's shutdown closes the port, as it closes the FTDI controller.
    EXPECT_EQ(link.CloseDevice(), kFtOk);
    EXPECT_FALSE(transport.open);
}

TEST_F(LedOutputTest, TintcheckLightsEveryLedWithItsColourAndKeepsThePortOpen) {
    LedOutputSetup setup;
    setup.kind = ControllerKind::Awa;
    setup.map = SpreadLeds(5);
    setup.everyLed = true;
    setup.keepOpen = true;
    LedOutput& output = Make(setup);
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_EQ(output.Open(), kFtOk);
        const Bytes frame = {0xFF, 9, 8, 7, 9, 8, 7, 9, 8, 7};
        EXPECT_EQ(output.Write(frame.data(), 10), kFtOk);
        output.Close();
    }
    EXPECT_EQ(transport.opens, 1);
    ASSERT_EQ(transport.sent.size(), 3u);
    EXPECT_EQ(transport.sent[0].size(), 6u + 15u + 3u);
    for (std::size_t i = 6; i < 21; i += 3) {
        EXPECT_EQ(Bytes(transport.sent[0].begin() + static_cast<long>(i),
                        transport.sent[0].begin() + static_cast<long>(i + 3)),
                  (Bytes{9, 8, 7}));
    }
}

TEST_F(LedOutputTest, ARefusedNetworkFrameIsToldOnceAndTheFramesGoOn) {
    LedOutputSetup setup;
    setup.kind = ControllerKind::Ddp;
    setup.map = SpreadLeds(1000);
    LedOutput& output = Make(setup);
    ASSERT_EQ(output.Open(), kFtOk);
    const Bytes frame = Frame();
    transport.sendStatus = kFtIoError;
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_EQ(output.Health(), kFtOk);
        EXPECT_EQ(output.Write(frame.data(), 10), kFtOk);
    }
    // Each refused frame stops at its first packet; the next tick tries again.
    EXPECT_EQ(transport.sent.size(), 3u);
    ASSERT_EQ(notices.told.size(), 1u);
    EXPECT_EQ(notices.told[0].first, OutputNotices::State::Refused);
    EXPECT_EQ(notices.told[0].second, "Connection refused");

    transport.sendStatus = kFtOk;
    transport.sent.clear();
    EXPECT_EQ(output.Write(frame.data(), 10), kFtOk);
    ASSERT_EQ(transport.sent.size(), 3u);  // 1000 LEDs: 480 + 480 + 40
    // Sequence numbers go on from the frames before: 4, 5, 6.
    EXPECT_EQ(transport.sent[0][1], 4);
    EXPECT_EQ(transport.sent[2][1], 6);
    EXPECT_EQ(transport.sent[2][0], 0x41);
}

TEST_F(LedOutputTest, WithoutWaitingALostSerialControllerIsReportedLost) {
    LedOutputSetup setup;
    setup.kind = ControllerKind::Adalight;
    LedOutput& output = Make(setup);
    ASSERT_EQ(output.Open(), kFtOk);
    transport.health = kFtIoError;
    EXPECT_EQ(output.Health(), kFtIoError);
    EXPECT_TRUE(notices.told.empty());
}

TEST_F(LedOutputTest, AWaitingOutputRetriesAtHalfOneAndTwoSecondsThenEveryTwo) {
    LedOutputSetup setup;
    setup.kind = ControllerKind::Awa;
    setup.waitForController = true;
    LedOutput& output = Make(setup);
    ASSERT_EQ(output.Open(), kFtOk);
    transport.health = kFtIoError;
    transport.openStatus = kFtDeviceNotFound;
    EXPECT_EQ(output.Health(), kFtOk);
    ASSERT_EQ(notices.told.size(), 1u);
    EXPECT_EQ(notices.told[0].first, OutputNotices::State::Waiting);
    const Bytes frame = Frame();
    EXPECT_EQ(output.Write(frame.data(), 10), kFtOk);
    EXPECT_TRUE(transport.sent.empty());

    // Opens happen at 0.5, 1.5, 3.5, 5.5 s after the loss; ticks come every 100 ms.
    std::vector<int> opensAt;
    const auto lost = fakeNow;
    for (int tick = 1; tick <= 60; ++tick) {
        fakeNow = lost + tick * 100ms;
        const int before = transport.opens;
        output.Health();
        if (transport.opens != before) {
            opensAt.push_back(tick * 100);
        }
    }
    EXPECT_EQ(opensAt, (std::vector<int>{500, 1500, 3500, 5500}));
}

TEST_F(LedOutputTest, ADeviceAppearingBehindTheNameIsOpenedAtOnceAndTheNextFrameGoesOut) {
    LedOutputSetup setup;
    setup.kind = ControllerKind::Adalight;
    setup.waitForController = true;
    LedOutput& output = Make(setup);
    ASSERT_EQ(output.Open(), kFtOk);
    transport.health = kFtIoError;
    output.Health();
    transport.health = kFtOk;
    transport.appeared = true;
    fakeNow += 10ms;
    EXPECT_EQ(output.Health(), kFtOk);
    EXPECT_FALSE(output.Waiting());
    EXPECT_EQ(notices.told.back().first, OutputNotices::State::Sending);
    const Bytes frame = Frame();
    EXPECT_EQ(output.Write(frame.data(), 10), kFtOk);
    EXPECT_EQ(transport.sent.size(), 1u);
}

TEST_F(LedOutputTest, AfterAResumeOrADeviceArrivalALostControllerIsTriedAtOnce) {
    LedOutputSetup setup;
    setup.kind = ControllerKind::Awa;
    setup.waitForController = true;
    LedOutput& output = Make(setup);
    ASSERT_EQ(output.Open(), kFtOk);
    output.RetryNow();  // resumed: the loss shows at the next tick
    transport.health = kFtIoError;
    transport.openStatus = kFtDeviceNotFound;
    EXPECT_EQ(output.Health(), kFtOk);
    EXPECT_EQ(transport.opens, 1);
    EXPECT_EQ(output.Health(), kFtOk);  // the same tick's time: tried at once
    EXPECT_EQ(transport.opens, 2);
    EXPECT_EQ(output.Health(), kFtOk);  // then on the timed schedule again
    EXPECT_EQ(transport.opens, 2);
    output.RetryNow();  // a device arrived
    transport.openStatus = kFtOk;
    EXPECT_EQ(output.Health(), kFtOk);
    EXPECT_EQ(transport.opens, 3);
    EXPECT_FALSE(output.Waiting());
}

TEST_F(LedOutputTest, AControllerMissingAtStartIsWaitedForWhenAsked) {
    LedOutputSetup setup;
    setup.kind = ControllerKind::Adalight;
    setup.waitForController = true;
    LedOutput& output = Make(setup);
    transport.openStatus = kFtDeviceNotFound;
    EXPECT_EQ(output.Open(), kFtDeviceNotFound);  // the start-up box says why
    EXPECT_EQ(output.Health(), kFtOk);            // and the program stays
    EXPECT_TRUE(output.Waiting());
}

// The FTDI controller of a Halovane that waits for it: opened and set up as at start, the frame
// written as it is, and after a loss opened again without a box.
TEST(WaitingFtdiOutput, OpensAsAtStartSendsTheFrameAsItIsAndComesBack) {
    using D = D2xxFunction;
    FakeD2xx driver;
    driver.deviceCount = 2;
    SerialSetup port;
    port.description = "Halovane LED Controller";
    port.clearLines = true;
    SerialTransport transport(driver.Api(), port);
    LedOutputSetup setup;
    setup.kind = ControllerKind::Ftdi;
    setup.waitForController = true;
    RecordedNotices notices;
    LedOutput output(setup, transport, &notices, &FakeClock);
    FakeDialogs dialogs;
    DeviceLink link(LedOutputDriver(output), dialogs);
    link.SetHalovanePortParams();
    ASSERT_EQ(link.OpenAtStartup("Halovane LED Controller"), kFtOk);
    EXPECT_EQ(driver.FunctionsCalled(),
              (std::vector<D>{D::ListDevices, D::OpenEx, D::SetBaudRate, D::SetDataCharacteristics,
                              D::SetFlowControl, D::SetTimeouts, D::ClrRts, D::ClrDtr}));
    const FakeD2xxCall& flow = driver.Calls()[4];
    EXPECT_EQ(driver.Calls()[1].description, "Halovane LED Controller");
    EXPECT_EQ(driver.Calls()[2].baudRate, 115200u);
    EXPECT_EQ(flow.flowControl, 0);
    EXPECT_EQ(flow.xonChar, 0);
    EXPECT_EQ(flow.xoffChar, 0);
    EXPECT_EQ(driver.Calls()[5].readTimeout, 1000u);
    EXPECT_EQ(driver.Calls()[5].writeTimeout, 500u);

    const Bytes frame = {0xFF, 1, 2, 3, 4};
    std::copy(frame.begin(), frame.end(), link.FrameBuffer.begin());
    link.WriteBuffer(5);
    ASSERT_EQ(driver.Frames().size(), 1u);
    EXPECT_EQ(driver.Frames()[0], frame);

    // Unplugged: the health check fails once, the device is not found twice, then it is back.
    driver.ScriptStatuses(D::GetQueueStatus, {kFtIoError});
    driver.ScriptStatuses(D::OpenEx, {kFtDeviceNotFound, kFtDeviceNotFound});
    const auto lost = fakeNow;
    for (int tick = 0; tick <= 40; ++tick) {
        fakeNow = lost + tick * 100ms;
        EXPECT_EQ(link.GetQueueStatus(), kFtOk);
        link.WriteBuffer(5);
    }
    EXPECT_EQ(driver.CallCount(D::OpenEx), 4u);  // at start, 0.5 s, 1.5 s, 3.5 s
    EXPECT_TRUE(dialogs.shown.empty());
    ASSERT_EQ(notices.told.size(), 2u);
    EXPECT_EQ(notices.told[0].first, OutputNotices::State::Waiting);
    EXPECT_EQ(notices.told[1].first, OutputNotices::State::Sending);
    // Frames went out before the loss and from the tick it came back: 1 + ticks 35 to 40.
    EXPECT_EQ(driver.Frames().size(), 7u);
}

}  // namespace
}  // namespace halo
