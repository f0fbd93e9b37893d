// The LED outputs on real transports: DDP and WLED packets to a UDP listener on 127.0.0.1, a
// receiver that refuses and then appears, and Adalight and AWA on a pseudo-terminal, including a
// controller unplugged and plugged in again behind the same name.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "halovane/controller_choice.h"
#include "link/device_link.h"
#include "link/serial_transport.h"
#include "tests/link/posix/serial_test_support.h"
#include "tools/fakes/fake_d2xx.h"
#include "tools/fakes/fake_dialogs.h"

namespace halo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A UDP socket bound to 127.0.0.1 that collects datagrams.
class Listener {
  public:
    explicit Listener(std::uint16_t port = 0) {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        timeval wait{0, 300000};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~Listener() { close(fd_); }
    std::uint16_t Port() const { return port_; }
    // The datagrams that arrive until none comes for 300 ms.
    std::vector<Bytes> Receive() const {
        std::vector<Bytes> datagrams;
        Bytes buffer(65536);
        for (ssize_t size; (size = recv(fd_, buffer.data(), buffer.size(), 0)) >= 0;) {
            datagrams.emplace_back(buffer.begin(), buffer.begin() + size);
        }
        return datagrams;
    }

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

struct Notices : OutputNotices {
    void ControllerState(State state, std::string_view detail) override {
        told.push_back({state, std::string(detail)});
    }
    std::vector<std::pair<State, std::string>> told;
};

// A "Channels" 6 frame: zone 1 red, zone 2 blue.
void PutFrame(DeviceLink& link) {
    const Bytes frame = {0xFF, 0xFF, 0, 0, 0, 0, 0xFF};
    std::copy(frame.begin(), frame.end(), link.FrameBuffer.begin());
}

class LedOutputTransportTest : public ::testing::Test {
  protected:
    ChosenController Choose(const std::string& text, std::uint16_t leds, bool reconnect = false) {
        ControllerSettings settings;
        settings.map = SpreadLeds(leds);
        settings.reconnect = reconnect;
        return ChooseController(text, settings, false, &notices);
    }

    FakeDialogs dialogs;
    Notices notices;
};

TEST_F(LedOutputTransportTest, DdpAndWledFramesReachAListenerWithTheZonesColours) {
    Listener listener;
    const std::string host = "127.0.0.1:" + std::to_string(listener.Port());
    const struct {
        std::string text;
        std::vector<std::size_t> sizes;
        std::size_t dataAt;
    } cases[] = {
        {"ddp:" + host, {10 + 1440, 10 + 1440, 10 + 120}, 10},
        {"wled:" + host, {4 + 3 * 489, 4 + 3 * 489, 4 + 3 * 22}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ChosenController chosen = Choose(c.text, 1000);
        ASSERT_EQ(chosen.error, "");
        DeviceLink link(chosen.output.driver, dialogs);
        ASSERT_EQ(link.OpenAtStartup("any"), kFtOk);
        PutFrame(link);
        EXPECT_EQ(link.GetQueueStatus(), kFtOk);
        link.WriteBuffer(7);
        const std::vector<Bytes> datagrams = listener.Receive();
        ASSERT_EQ(datagrams.size(), c.sizes.size());
        for (std::size_t i = 0; i < datagrams.size(); ++i) {
            EXPECT_EQ(datagrams[i].size(), c.sizes[i]);
        }
        // 1000 LEDs over two zones: LEDs 0-499 red, 500-999 blue. LED 499 ends the second
        // packet's first 19 LEDs (480 + 19), LED 500 follows it.
        const Bytes& second = datagrams[1];
        const std::size_t led499 = c.dataAt + 3 * (499 - (c.dataAt == 10 ? 480 : 489));
        EXPECT_EQ(Bytes(second.begin() + static_cast<long>(led499),
                        second.begin() + static_cast<long>(led499 + 6)),
                  (Bytes{0xFF, 0, 0, 0, 0, 0xFF}));
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(LedOutputTransportTest, AReceiverThatRefusesIsToldOnceAndFramesArriveOnceItAppears) {
    std::uint16_t port = 0;
    {
        Listener gone;
        port = gone.Port();
    }
    ChosenController chosen = Choose("ddp:127.0.0.1:" + std::to_string(port), 14);
    ASSERT_EQ(chosen.error, "");
    DeviceLink link(chosen.output.driver, dialogs);
    ASSERT_EQ(link.OpenAtStartup("any"), kFtOk);
    PutFrame(link);
    for (int tick = 0; tick < 5; ++tick) {
        EXPECT_EQ(link.GetQueueStatus(), kFtOk);
        link.WriteBuffer(7);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(notices.told.size(), 1u);
    EXPECT_EQ(notices.told[0].first, OutputNotices::State::Refused);
    EXPECT_EQ(notices.told[0].second, "Connection refused");

    // A refusal still on its way may take the first frame after the receiver appears; the
    // frames after it arrive.
    Listener back(port);
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_EQ(link.GetQueueStatus(), kFtOk);
        link.WriteBuffer(7);
    }
    const std::vector<Bytes> datagrams = back.Receive();
    ASSERT_GE(datagrams.size(), 2u);
    EXPECT_EQ(datagrams.back().size(), 10u + 42u);
    EXPECT_EQ(notices.told.size(), 1u);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(LedOutputTransportTest, AdalightAndAwaFramesArriveOnAPseudoTerminal) {
    const struct {
        const char* kind;
        Bytes expected;
    } cases[] = {
        {"adalight:", {'A', 'd', 'a', 0, 2, 0x57, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF}},
        // Every byte is 0 or 255, so fletcher1 and fletcher2 stay 0; fletcherExt is the sum of
        // each byte XOR its position: 255 + 1 + 2 + 252 + 4 + 5 + 6 + 7 + 247 = 779, mod 255 14.
        {"awa:", {'A', 'w', 'a', 0, 2, 0x57, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 14}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        testing::PtyPair pty;
        ASSERT_TRUE(pty.Ok());
        ChosenController chosen = Choose(c.kind + pty.SlavePath(), 3);
        ASSERT_EQ(chosen.error, "");
        DeviceLink link(chosen.output.driver, dialogs);
        ASSERT_EQ(link.OpenAtStartup("any"), kFtOk);
        PutFrame(link);
        EXPECT_EQ(link.GetQueueStatus(), kFtOk);
        link.WriteBuffer(7);
        EXPECT_EQ(pty.Read(c.expected.size()), c.expected);
        link.CloseDevice();
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(LedOutputTransportTest, AControllerPluggedInAgainBehindItsNameGetsFramesAgain) {
    testing::TempDir folder;
    const std::filesystem::path name = folder.Path() / "ttyLeds";
    auto first = std::make_unique<testing::PtyPair>();
    std::filesystem::create_symlink(first->SlavePath(), name);
    ChosenController chosen = Choose("adalight:" + name.string(), 2, true);
    ASSERT_EQ(chosen.error, "");
    DeviceLink link(chosen.output.driver, dialogs);
    ASSERT_EQ(link.OpenAtStartup("any"), kFtOk);
    PutFrame(link);

    first->CloseMaster();                     // unplugged
    EXPECT_EQ(link.GetQueueStatus(), kFtOk);  // the program stays
    ASSERT_FALSE(notices.told.empty());
    EXPECT_EQ(notices.told.back().first, OutputNotices::State::Waiting);
    EXPECT_EQ(link.GetQueueStatus(), kFtOk);  // a tick while nothing is behind the name

    testing::PtyPair second;  // plugged in again: a new device behind the same name
    std::filesystem::remove(name);
    std::filesystem::create_symlink(second.SlavePath(), name);
    EXPECT_EQ(link.GetQueueStatus(), kFtOk);  // the next tick opens it at once
    link.WriteBuffer(7);
    EXPECT_EQ(notices.told.back().first, OutputNotices::State::Sending);
    EXPECT_EQ(second.Read(12), (Bytes{'A', 'd', 'a', 0, 1, 0x54, 0xFF, 0, 0, 0, 0, 0xFF}));
    EXPECT_TRUE(dialogs.shown.empty());
}

// An FTDI controller found without a name of its own: a device node added to the folder where
// they appear is a reason to try at once.
TEST(SerialTransportWatch, ANodeAddedToTheDeviceFolderMayBeTheControllerBack) {
    testing::TempDir folder;
    FakeD2xx driver;
    SerialSetup setup;
    setup.deviceFolder = folder.Path().string();
    SerialTransport transport(driver.Api(), setup);
    ASSERT_EQ(transport.Open(), kFtOk);
    driver.ScriptStatuses(D2xxFunction::GetQueueStatus, {kFtIoError});
    EXPECT_EQ(transport.Health(), kFtIoError);  // lost
    EXPECT_FALSE(transport.DeviceAppeared());
    std::ofstream(folder.Path() / "ttyUSB0") << "";
    EXPECT_TRUE(transport.DeviceAppeared());
    driver.ScriptStatuses(D2xxFunction::Open, {kFtDeviceNotFound});
    EXPECT_EQ(transport.Open(), kFtDeviceNotFound);  // not it: wait for the next change
    EXPECT_FALSE(transport.DeviceAppeared());
}

}  // namespace
}  // namespace halo
