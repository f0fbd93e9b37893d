// The built-in serial driver on a pseudo-terminal standing in for the controller's port: the
// settings it makes (read back on the master), the exact bytes that arrive, exclusive opens,
// a port that goes away, the write timeout, and handles that name no open port. Through the
// raw driver table and through DeviceLink with its error boxes.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/device_link.h"
#include "link/serial_driver_posix.h"
#include "tests/link/posix/serial_test_support.h"
#include "tools/fakes/fake_dialogs.h"

namespace halo {
namespace {

using testing::PtyPair;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

DialogRecord ErrorBox(std::string text) {
    return {"Error", std::move(text)};
}

std::string Detail(const D2xxApi& api) {
    return api.LastErrorDetail();
}

class SerialDriverPtyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok()) << "no pseudo-terminal: " << std::strerror(errno);
        SerialDriverConfig config;
        config.port = pty.SlavePath();
        api = SerialPortDriver(config);
    }

    void TearDown() override {
        if (handle != nullptr) {
            api.Close(handle);
        }
    }

    // Opens the port through the raw table into `handle`.
    void OpenRaw() { ASSERT_EQ(api.Open(0, &handle), kFtOk) << Detail(api); }

    termios MasterSettings() const {
        termios settings{};
        EXPECT_EQ(tcgetattr(pty.Master(), &settings), 0);
        return settings;
    }

    PtyPair pty;
    D2xxApi api;
    FtHandle handle = nullptr;
    FakeDialogs dialogs;
};

TEST_F(SerialDriverPtyTest, LinkSetupLeavesTheControllersSettingsAndARawPort) {
    DeviceLink link(api, dialogs);
    link.SetHalovanePortParams();
    ASSERT_EQ(link.OpenAtStartup("Halo Controller"), kFtOk);
    handle = link.DeviceHandle;
    EXPECT_EQ(link.DeviceCount, 1u);  // a port given by path is the one device
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown[0].text;

    const termios s = MasterSettings();
    EXPECT_EQ(cfgetospeed(&s), B115200);
    EXPECT_EQ(cfgetispeed(&s), B115200);
    EXPECT_EQ(s.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(s.c_cflag & (PARENB | PARODD | CSTOPB | CRTSCTS), 0u);
    EXPECT_NE(s.c_cflag & CLOCAL, 0u);
    EXPECT_NE(s.c_cflag & CREAD, 0u);
    EXPECT_EQ(s.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK), 0u);
    EXPECT_EQ(s.c_oflag & OPOST, 0u);
    EXPECT_EQ(s.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
}

TEST_F(SerialDriverPtyTest, FrameBytesArriveExactlyAsWritten) {
    DeviceLink link(api, dialogs);
    link.SetHalovanePortParams();
    ASSERT_EQ(link.OpenAtStartup("Halo Controller"), kFtOk);
    handle = link.DeviceHandle;

    // Line ends, flow control characters, 0xFF and 0 must pass untouched.
    const Bytes frame = {0xFF, 0x0A, 0x0D, 0x11, 0x13, 0xFF, 0x00, 0x0A, 0x0A, 0x7F, 0x03, 0x1A};
    std::copy(frame.begin(), frame.end(), link.FrameBuffer.begin());
    link.FrameBuffer[frame.size()] = 0xEE;  // behind the frame: must not be sent
    EXPECT_EQ(link.GetQueueStatus(), kFtOk);
    EXPECT_EQ(link.WriteBuffer(static_cast<std::uint32_t>(frame.size())), frame.size());
    EXPECT_EQ(pty.Read(frame.size()), frame);

    // A 43-byte frame of 0x0A colours stays 43 bytes.
    std::fill_n(link.FrameBuffer.begin() + 1, 42, std::uint8_t{0x0A});
    EXPECT_EQ(link.WriteBuffer(43), 43u);
    EXPECT_EQ(pty.Read(43).size(), 43u);
    EXPECT_TRUE(dialogs.shown.empty());
}

struct SettingsCase {
    const char* name;
    std::uint32_t baud;
    std::uint8_t wordLength, stopBits, parity;
    std::uint16_t flow;
    std::uint8_t xon, xoff;
    speed_t expectedSpeed;
    tcflag_t expectedCflag;  // of CSIZE, CSTOPB, PARENB, PARODD, CMSPAR, CRTSCTS
    tcflag_t expectedIflag;  // of IXON, IXOFF
};

TEST_F(SerialDriverPtyTest, SettingsMapTheDriverCodesToTermios) {
    OpenRaw();
    const std::vector<SettingsCase> cases = {
        {"7E2 RTS/CTS", 9600, 7, 2, 2, 0x100, 0, 0, B9600, CS7 | CSTOPB | PARENB | CRTSCTS, 0},
        {"8O1 XON/XOFF", 57600, 8, 0, 1, 0x400, 0x11, 0x13, B57600, CS8 | PARENB | PARODD,
         IXON | IXOFF},
        {"8M1", 4000000, 8, 0, 3, 0, 0, 0, B4000000, CS8 | PARENB | PARODD | CMSPAR, 0},
        {"7S1", 230400, 7, 0, 4, 0, 0, 0, B230400, CS7 | PARENB | CMSPAR, 0},
        {"8N1 own XON/XOFF", 115200, 8, 0, 0, 0x400, 0x21, 0x23, B115200, CS8, IXON | IXOFF},
        {"back to 8N1", 50, 8, 0, 0, 0, 0, 0, B50, CS8, 0},
    };
    // The pty driver forces CS8 and clears PARENB on every change, so word length and the
    // parity switch cannot be read back here (serial_settings_test checks them); the parity
    // kind (PARODD, CMSPAR), stop bits and flow control can.
    constexpr tcflag_t kCflagMask = CSTOPB | PARODD | CMSPAR | CRTSCTS;
    constexpr tcflag_t kPtyForced = CSIZE | PARENB;
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(api.SetBaudRate(handle, c.baud), kFtOk);
        EXPECT_EQ(api.SetDataCharacteristics(handle, c.wordLength, c.stopBits, c.parity), kFtOk);
        EXPECT_EQ(api.SetFlowControl(handle, c.flow, c.xon, c.xoff), kFtOk);
        const termios s = MasterSettings();
        EXPECT_EQ(cfgetospeed(&s), c.expectedSpeed);
        EXPECT_EQ(s.c_cflag & kCflagMask, c.expectedCflag & ~kPtyForced);
        EXPECT_EQ(s.c_iflag & (IXON | IXOFF | IXANY), c.expectedIflag);
        if (c.flow == 0x400) {
            EXPECT_EQ(s.c_cc[VSTART], c.xon);
            EXPECT_EQ(s.c_cc[VSTOP], c.xoff);
        }
        EXPECT_EQ(s.c_oflag & OPOST, 0u);  // still raw
        EXPECT_STREQ(api.LastErrorDetail(), "");
    }
}

struct RefusedCase {
    const char* name;
    std::uint32_t baud = 115200;
    std::uint8_t wordLength = 8, stopBits = 0, parity = 0;
    std::uint16_t flow = 0;
    const char* detail;
};

TEST_F(SerialDriverPtyTest, CodesThePortCannotTakeAreInvalidParametersAndChangeNothing) {
    OpenRaw();
    ASSERT_EQ(api.SetBaudRate(handle, 19200), kFtOk);
    // One refusal per setting call; serial_settings_test has them all.
    const std::vector<RefusedCase> cases = {
        {"115201 baud", 115201, 8, 0, 0, 0,
         "115201 baud is not a rate the system's serial ports offer."},
        {"parity 5", 115200, 8, 0, 5, 0,
         "Parity code 5 is not available on the system's serial ports."},
        {"DTR/DSR", 115200, 8, 0, 0, 0x200,
         "DTR/DSR flow control is not available on the system's serial ports: use RTS/CTS, "
         "XON/XOFF or none."},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const termios before = MasterSettings();
        FtStatus status = kFtOk;
        if (c.baud != 115200) {
            status = api.SetBaudRate(handle, c.baud);
        } else if (c.flow != 0) {
            status = api.SetFlowControl(handle, c.flow, 0x11, 0x13);
        } else {
            status = api.SetDataCharacteristics(handle, c.wordLength, c.stopBits, c.parity);
        }
        EXPECT_EQ(status, kFtInvalidParameter);
        EXPECT_EQ(Detail(api), c.detail);
        const termios after = MasterSettings();
        EXPECT_EQ(cfgetospeed(&after), B19200);
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
    }
    // The next successful call clears the detail.
    EXPECT_EQ(api.SetTimeouts(handle, 1000, 500), kFtOk);
    EXPECT_STREQ(api.LastErrorDetail(), "");

    // Through the link, the reason is the box's second line.
    DeviceLink link(api, dialogs);
    link.DeviceHandle = handle;
    link.PortParams.BaudRate = 250000;
    EXPECT_EQ(link.SetBaudRate(), kFtInvalidParameter);
    EXPECT_EQ(dialogs.shown, std::vector<DialogRecord>{ErrorBox(
                                 "FT_SetBaudRate - Invalid Parameter ...\n250000 baud is not a "
                                 "rate the system's serial ports offer.")});
}

TEST_F(SerialDriverPtyTest, LinesWithoutModemControlAreClearedWithoutError) {
    OpenRaw();
    // A pty has no RTS or DTR (TIOCMBIC answers ENOTTY): nothing to clear, no failure.
    EXPECT_EQ(api.ClrRts(handle), kFtOk);
    EXPECT_EQ(api.ClrDtr(handle), kFtOk);
}

TEST_F(SerialDriverPtyTest, SecondOpenOfThePortIsRefusedUntilTheFirstCloses) {
    OpenRaw();
    FtHandle second = nullptr;
    EXPECT_EQ(api.Open(0, &second), kFtDeviceNotOpened);
    EXPECT_EQ(api.OpenEx(const_cast<char*>("Halo Controller"), kFtOpenByDescription, &second),
              kFtDeviceNotOpened);
    EXPECT_EQ(second, nullptr);

    // Through the link, the box says which port is busy and why.
    DeviceLink link(api, dialogs);
    EXPECT_EQ(link.OpenByIndex(), kFtDeviceNotOpened);
    EXPECT_EQ(dialogs.shown, std::vector<DialogRecord>{ErrorBox(
                                 "FT_Open - Device Not Opened...\n" + pty.SlavePath() +
                                 " is busy: another program has it open. Close that program "
                                 "and try again.")});

    // Closing releases the lock: the port opens again.
    EXPECT_EQ(api.Close(handle), kFtOk);
    handle = nullptr;
    EXPECT_EQ(api.Open(0, &second), kFtOk);
    EXPECT_EQ(api.Close(second), kFtOk);
}

TEST_F(SerialDriverPtyTest, OpenPortIsCloseOnExecAndCloseReleasesIt) {
    if (!std::filesystem::exists("/proc/self/fd")) {
        GTEST_SKIP() << "needs /proc/self/fd";
    }
    const std::filesystem::path slave = std::filesystem::canonical(pty.SlavePath());
    auto descriptorsOfSlave = [&] {
        std::vector<int> found;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            if (std::filesystem::read_symlink(entry.path(), error) == slave) {
                found.push_back(std::stoi(entry.path().filename().string()));
            }
        }
        return found;
    };
    ASSERT_TRUE(descriptorsOfSlave().empty());
    OpenRaw();
    const std::vector<int> open = descriptorsOfSlave();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_NE(fcntl(open[0], F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(api.Close(handle), kFtOk);
    handle = nullptr;
    EXPECT_TRUE(descriptorsOfSlave().empty());
}

TEST_F(SerialDriverPtyTest, PortThatGoesAwayFailsTheHealthCheckAndTheWriteWithIoError) {
    DeviceLink link(api, dialogs);
    link.SetHalovanePortParams();
    ASSERT_EQ(link.OpenAtStartup("Halo Controller"), kFtOk);
    handle = link.DeviceHandle;
    link.FrameBuffer[0] = 0xFF;
    EXPECT_EQ(link.GetQueueStatus(), kFtOk);
    EXPECT_EQ(link.WriteBuffer(4), 4u);
    ASSERT_TRUE(dialogs.shown.empty());

    pty.CloseMaster();  // as an unplug: the port is hung up

    const std::string why = "\n" + pty.SlavePath() +
                            " stopped working (Input/output error): the controller was "
                            "unplugged or has failed.";
    EXPECT_EQ(link.GetQueueStatus(), kFtIoError);
    EXPECT_EQ(link.WriteBuffer(4), 0u);
    EXPECT_EQ(dialogs.shown,
              (std::vector<DialogRecord>{ErrorBox("FT_GetQueueStatus - General IO Error..." + why),
                                         ErrorBox("FT_Write - General IO Error..." + why)}));
    // The handle is still the driver's until it is closed.
    EXPECT_EQ(api.Close(handle), kFtOk);
    handle = nullptr;
}

TEST_F(SerialDriverPtyTest, WriteThatCannotFinishReturnsThePartialCountAfterTheTimeout) {
    OpenRaw();
    constexpr std::uint32_t kTimeoutMs = 200;
    ASSERT_EQ(api.SetTimeouts(handle, 1000, kTimeoutMs), kFtOk);
    // Nobody reads the master: the pty's buffers fill up and a write can no longer finish.
    std::vector<std::uint8_t> block(32768, 0x5A);
    bool partial = false;
    for (int attempt = 0; attempt < 64 && !partial; ++attempt) {
        std::uint32_t written = 0xFFFFFFFFu;
        const auto start = std::chrono::steady_clock::now();
        const FtStatus status =
            api.Write(handle, block.data(), static_cast<std::uint32_t>(block.size()), &written);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        ASSERT_EQ(status, kFtOk) << Detail(api);  // a timeout is not a failure
        ASSERT_LE(written, block.size());
        if (written < block.size()) {
            partial = true;
            // It waited for room for the whole timeout, and then gave up (no hang).
            EXPECT_GE(elapsed, std::chrono::milliseconds(kTimeoutMs - 5));
            EXPECT_LT(elapsed, std::chrono::seconds(10));
        }
    }
    EXPECT_TRUE(partial) << "the pty never filled up";
    EXPECT_STREQ(api.LastErrorDetail(), "");

    // Once the master reads again, writing goes on.
    pty.Drain();
    std::uint32_t written = 0;
    EXPECT_EQ(api.Write(handle, block.data(), 16, &written), kFtOk);
}

TEST_F(SerialDriverPtyTest, HandlesThatNameNoOpenPortAreInvalid) {
    OpenRaw();
    FtHandle stale = handle;
    ASSERT_EQ(api.Close(handle), kFtOk);
    handle = nullptr;
    OpenRaw();  // the same slot again, under a new handle
    ASSERT_NE(handle, stale);

    int unrelated = 0;
    std::uint32_t count = 0;
    std::uint8_t byte = 0;
    const std::vector<std::pair<const char*, FtHandle>> invalid = {
        {"null", nullptr}, {"stale", stale}, {"foreign pointer", &unrelated}};
    for (const auto& [name, h] : invalid) {
        SCOPED_TRACE(name);
        EXPECT_EQ(api.SetBaudRate(h, 115200), kFtInvalidHandle);
        EXPECT_EQ(api.SetDataCharacteristics(h, 8, 0, 0), kFtInvalidHandle);
        EXPECT_EQ(api.SetFlowControl(h, 0, 0, 0), kFtInvalidHandle);
        EXPECT_EQ(api.SetTimeouts(h, 1000, 500), kFtInvalidHandle);
        EXPECT_EQ(api.ClrRts(h), kFtInvalidHandle);
        EXPECT_EQ(api.ClrDtr(h), kFtInvalidHandle);
        EXPECT_EQ(api.GetQueueStatus(h, &count), kFtInvalidHandle);
        EXPECT_EQ(api.Write(h, &byte, 1, &count), kFtInvalidHandle);
        EXPECT_EQ(api.Close(h), kFtInvalidHandle);
        EXPECT_STREQ(api.LastErrorDetail(), "");  // no system reason to give
    }
    // The open port is untouched by all that.
    EXPECT_EQ(api.GetQueueStatus(handle, &count), kFtOk);

    // Through the link: the kit's text alone.
    DeviceLink link(api, dialogs);
    link.DeviceHandle = stale;
    EXPECT_EQ(link.SetBaudRate(), kFtInvalidHandle);
    EXPECT_EQ(dialogs.shown,
              std::vector<DialogRecord>{ErrorBox("FT_SetBaudRate - Invalid Handle...")});
}

TEST_F(SerialDriverPtyTest, NullPointersWhereTheDriverMustReadOrWriteAreInvalidParameters) {
    OpenRaw();
    std::uint8_t byte = 0;
    std::uint32_t count = 0;
    EXPECT_EQ(api.ListDevices(nullptr, nullptr, kFtListNumberOnly), kFtInvalidParameter);
    EXPECT_EQ(api.Open(0, nullptr), kFtInvalidParameter);
    EXPECT_EQ(api.OpenEx(nullptr, kFtOpenByDescription, &handle), kFtInvalidParameter);
    EXPECT_EQ(api.GetQueueStatus(handle, nullptr), kFtInvalidParameter);
    EXPECT_EQ(api.Write(handle, &byte, 1, nullptr), kFtInvalidParameter);
    EXPECT_EQ(api.Write(handle, nullptr, 1, &count), kFtInvalidParameter);
    EXPECT_EQ(api.Write(handle, nullptr, 0, &count), kFtOk);
    EXPECT_EQ(count, 0u);
}

TEST_F(SerialDriverPtyTest, PortGivenByPathIsTheOnlyDeviceAndEitherOpenReachesIt) {
    std::uint32_t count = 0;
    EXPECT_EQ(api.ListDevices(&count, nullptr, kFtListNumberOnly), kFtOk);
    EXPECT_EQ(count, 1u);

    FtHandle other = nullptr;
    EXPECT_EQ(api.Open(1, &other), kFtDeviceNotFound);
    EXPECT_EQ(Detail(api),
              "Only device 0 exists: the port " + pty.SlavePath() + " given with --port.");

    // The user named the device: any description or serial number opens it.
    EXPECT_EQ(api.OpenEx(const_cast<char*>("Something Else"), kFtOpenByDescription, &handle),
              kFtOk);
    const std::uint8_t byte = 0x42;
    std::uint32_t written = 0;
    EXPECT_EQ(api.Write(handle, const_cast<std::uint8_t*>(&byte), 1, &written), kFtOk);
    EXPECT_EQ(pty.Read(1), Bytes{0x42});
}

// The box texts of ports that cannot be opened, each with its second line.
TEST(SerialDriverOpenFailure, BoxesNameThePortAndWhatToDo) {
    TempDir dir;
    const std::string missing = (dir.Path() / "ttyUSB7").string();
    const std::string plainFile = (dir.Path() / "not-a-port").string();
    std::ofstream(plainFile) << "x";

    struct Case {
        std::string port;
        FtStatus status;
        std::string box;
    };
    const std::vector<Case> cases = {
        {missing, kFtDeviceNotFound,
         "FT_Open - Device Not Found....\n" + missing +
             " was not found (No such file or directory): is the controller plugged in?"},
        {plainFile, kFtDeviceNotOpened,
         "FT_Open - Device Not Opened...\n" + plainFile + " is not a serial port."},
        {"/dev/null", kFtDeviceNotOpened,
         "FT_Open - Device Not Opened...\n/dev/null is not a serial port."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        FakeDialogs dialogs;
        SerialDriverConfig config;
        config.port = c.port;
        DeviceLink link(SerialPortDriver(config), dialogs);
        link.SetHalovanePortParams();
        EXPECT_EQ(link.OpenAtStartup("Halo Controller"), c.status);
        EXPECT_EQ(dialogs.shown, std::vector<DialogRecord>{ErrorBox(c.box)});
    }
}

// A user without access to the port: the box names the port and the two ways to get access.
TEST(SerialDriverOpenFailure, PermissionDeniedNamesTheUdevRuleAndTheDialoutGroup) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    const std::string expected =
        "FT_Open - Device Not Opened...\nNo permission to open " + pty.SlavePath() +
        ": install the udev rule from the package, or add your user to the dialout group (sudo "
        "usermod -aG dialout $USER) and log in again.";

    // The open runs in a child process without the rights to the port: as "nobody" when the
    // tests run as root (root may open anything), else as this user with the port's mode 0.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        bool ready = true;
        if (geteuid() == 0) {
            ready = setgid(65534) == 0 && setuid(65534) == 0;
        } else {
            ready = chmod(pty.SlavePath().c_str(), 0) == 0;
        }
        std::string text = "could not drop the rights";
        if (ready) {
            FakeDialogs dialogs;
            SerialDriverConfig config;
            config.port = pty.SlavePath();
            DeviceLink link(SerialPortDriver(config), dialogs);
            const FtStatus status = link.OpenByIndex();
            text = std::to_string(status) + "|" +
                   (dialogs.shown.empty() ? std::string("no box") : dialogs.shown[0].text);
        }
        [[maybe_unused]] const ssize_t ignored = write(pipeFds[1], text.data(), text.size());
        _exit(0);
    }
    close(pipeFds[1]);
    std::string reported;
    char chunk[512];
    for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof chunk)) > 0;) {
        reported.append(chunk, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    int childStatus = 0;
    waitpid(child, &childStatus, 0);
    EXPECT_EQ(reported, "3|" + expected);
}

}  // namespace
}  // namespace halo
