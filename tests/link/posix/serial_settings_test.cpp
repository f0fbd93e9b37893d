// The D2XX port settings in termios terms, on termios records: what each code sets, what it
// leaves alone, and the codes that are refused.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "link/serial_settings_posix.h"

namespace halo {
namespace {

using serial::ApplyBaudRate;
using serial::ApplyDataCharacteristics;
using serial::ApplyFlowControl;
using serial::ApplyRawMode;

// The c_cflag bits that only the framing setting may change; the baud and flow tests compare under
// this mask to show that they left framing exactly as Crowded set it.
constexpr tcflag_t kFramingMask = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR;

// Settings with every framing and flow bit set, and two bits no setting may touch.
termios Crowded() {
    // Every field not set below starts at zero, so two calls to Crowded() give equal records, and
    // later checks can compare a changed record against a fresh one.
    termios settings{};
    // Every framing bit and CRTSCTS are set, so a setting that should clear one of them and does
    // not will fail its test; CLOCAL and CREAD are the two bits that no setting may touch.
    settings.c_cflag = CS5 | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS | CLOCAL | CREAD;
    // All three software flow bits are on, so flow code 0 must clear them and the framing and baud
    // settings must leave them as they are.
    settings.c_iflag = IXON | IXOFF | IXANY;
    return settings;
}

// Compares the records byte for byte, so c_cc and the speed fields are covered too, and not just
// the flag words.
bool Same(const termios& left, const termios& right) {
    return std::memcmp(&left, &right, sizeof left) == 0;
}

TEST(SerialSettings, RawModeTranslatesNothingAndIgnoresModemLines) {
    // A terminal as the kernel hands it out: cooked, echoing, CR/LF translation both ways.
    termios settings{};
    settings.c_iflag = ICRNL | IXON | IXOFF | IXANY | BRKINT | ISTRIP | INLCR | IGNCR;
    settings.c_oflag = OPOST | ONLCR;
    settings.c_lflag = ECHO | ICANON | ISIG | IEXTEN;
    settings.c_cflag = CS7 | PARENB | CRTSCTS | HUPCL;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 5;
    // Every input, output and local flag checked below starts set, so each expectation shows that
    // ApplyRawMode cleared that bit.
    ApplyRawMode(settings);
    EXPECT_EQ(settings.c_iflag & (ICRNL | IXON | IXOFF | IXANY | BRKINT | ISTRIP | INLCR | IGNCR),
              0u);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);  // without it, ONLCR and the rest do nothing
    EXPECT_EQ(settings.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    // CSIZE must read CS8, and PARENB and CRTSCTS must be cleared, while CLOCAL and CREAD end up
    // set even though the input had neither.
    EXPECT_EQ(settings.c_cflag & (CSIZE | PARENB | CRTSCTS | CLOCAL | CREAD),
              static_cast<tcflag_t>(CS8 | CLOCAL | CREAD));
    // With VMIN and VTIME both 0, a non-canonical read returns at once with whatever bytes are
    // waiting, even when that is none.
    EXPECT_EQ(settings.c_cc[VMIN], 0);
    EXPECT_EQ(settings.c_cc[VTIME], 0);
}

TEST(SerialSettings, BaudRatesWithAStandardConstant) {
    const std::vector<std::pair<std::uint32_t, speed_t>> cases = {
        {50, B50},           {300, B300},         {9600, B9600},     {57600, B57600},
        {115200, B115200},   {230400, B230400},   {921600, B921600}, {1000000, B1000000},
        {3000000, B3000000}, {4000000, B4000000},
    };
    for (const auto& [rate, code] : cases) {
        SCOPED_TRACE(rate);
        termios settings = Crowded();
        std::array<char, 128> why{};
        ASSERT_EQ(ApplyBaudRate(settings, rate, why), kFtOk);
        // The output and input speeds must both carry the same B constant, because both are read
        // back.
        EXPECT_EQ(cfgetospeed(&settings), code);
        EXPECT_EQ(cfgetispeed(&settings), code);
        EXPECT_EQ(settings.c_cflag & kFramingMask, Crowded().c_cflag & kFramingMask);
    }
}

// wordLength, stopBits and parity are the codes passed to ApplyDataCharacteristics; expected is
// the whole c_cflag field under kFramingMask.
struct FramingCase {
    std::uint8_t wordLength, stopBits, parity;
    tcflag_t expected;
};

TEST(SerialSettings, DataCharacteristicsSetWordLengthStopBitsAndParity) {
    // As the table reads: stop code 0 means one stop bit and 2 sets CSTOPB; parity 0 is none, 1 is
    // odd, 2 is even, 3 adds CMSPAR to odd and 4 adds CMSPAR to even. For example, {7, 2, 2} must
    // give CS7|CSTOPB|PARENB, so Crowded's PARODD and CMSPAR have to be cleared.
    const std::vector<FramingCase> cases = {
        {8, 0, 0, CS8},
        {7, 2, 2, CS7 | CSTOPB | PARENB},
        {8, 0, 1, CS8 | PARENB | PARODD},
        {8, 2, 3, CS8 | CSTOPB | PARENB | PARODD | CMSPAR},
        {7, 0, 4, CS7 | PARENB | CMSPAR},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << int(c.wordLength) << "/" << int(c.stopBits) << "/" << int(c.parity));
        termios settings = Crowded();
        std::array<char, 128> why{};
        ASSERT_EQ(ApplyDataCharacteristics(settings, c.wordLength, c.stopBits, c.parity, why),
                  kFtOk);
        // The whole masked field is compared, so a leftover bit such as PARODD from Crowded fails
        // the case.
        EXPECT_EQ(settings.c_cflag & kFramingMask, c.expected);
        // Flow control and the line bits stay as they were.
        EXPECT_EQ(settings.c_cflag & (CRTSCTS | CLOCAL | CREAD),
                  static_cast<tcflag_t>(CRTSCTS | CLOCAL | CREAD));
        // Framing never touches c_iflag, so Crowded's IXON, IXOFF and IXANY must survive.
        EXPECT_EQ(settings.c_iflag, Crowded().c_iflag);
    }
}

TEST(SerialSettings, FlowControlNoneRtsCtsOrXonXoffWithItsCharacters) {
    struct Case {
        std::uint16_t flow;
        tcflag_t cflag;  // of CRTSCTS
        tcflag_t iflag;  // of IXON, IXOFF, IXANY
    };
    // Flow code 0 clears CRTSCTS and all three software bits, 0x100 sets only CRTSCTS, and 0x400
    // sets IXON|IXOFF. IXANY ends cleared in every case, although Crowded set it.
    for (const Case& c :
         std::vector<Case>{{0x000, 0, 0}, {0x100, CRTSCTS, 0}, {0x400, 0, IXON | IXOFF}}) {
        SCOPED_TRACE(c.flow);
        termios settings = Crowded();
        std::array<char, 128> why{};
        // The same start and stop characters are passed every time, but they are checked only for
        // code 0x400.
        ASSERT_EQ(ApplyFlowControl(settings, c.flow, 0x21, 0x23, why), kFtOk);
        EXPECT_EQ(settings.c_cflag & CRTSCTS, c.cflag);
        EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | IXANY), c.iflag);
        if (c.flow == 0x400) {
            EXPECT_EQ(settings.c_cc[VSTART], 0x21);
            EXPECT_EQ(settings.c_cc[VSTOP], 0x23);
        }
        EXPECT_EQ(settings.c_cflag & kFramingMask, Crowded().c_cflag & kFramingMask);
    }
}

TEST(SerialSettings, CodesThePortCannotTakeAreRefusedWithTheirReasonAndChangeNothing) {
    struct Case {
        const char* name;
        // A plain function pointer; each case is a captureless lambda, which converts to one.
        FtStatus (*apply)(termios&, std::span<char>);
        std::string why;
    };
    const std::vector<Case> cases = {
        {"0 baud", [](termios& s, std::span<char> w) { return ApplyBaudRate(s, 0, w); },
         "0 baud is not a rate the system's serial ports offer."},
        {"250000 baud", [](termios& s, std::span<char> w) { return ApplyBaudRate(s, 250000, w); },
         "250000 baud is not a rate the system's serial ports offer."},
        {"6 bits",
         [](termios& s, std::span<char> w) { return ApplyDataCharacteristics(s, 6, 0, 0, w); },
         "The serial port takes 7 or 8 data bits, not 6."},
        {"9 bits",
         [](termios& s, std::span<char> w) { return ApplyDataCharacteristics(s, 9, 0, 0, w); },
         "The serial port takes 7 or 8 data bits, not 9."},
        {"1.5 stop bits",
         [](termios& s, std::span<char> w) { return ApplyDataCharacteristics(s, 8, 1, 0, w); },
         "Stop bits code 1 is neither one (0) nor two (2) stop bits."},
        {"parity 5",
         [](termios& s, std::span<char> w) { return ApplyDataCharacteristics(s, 8, 0, 5, w); },
         "Parity code 5 is not available on the system's serial ports."},
        {"DTR/DSR",
         [](termios& s, std::span<char> w) { return ApplyFlowControl(s, 0x200, 0x11, 0x13, w); },
         "DTR/DSR flow control is not available on the system's serial ports: use RTS/CTS, "
         "XON/XOFF or none."},
        {"flow 0x500",
         [](termios& s, std::span<char> w) { return ApplyFlowControl(s, 0x500, 0x11, 0x13, w); },
         "Flow control code 0x500 is not one the driver knows."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        termios settings = Crowded();
        // Crowded leaves the speed at zero, so a nonzero speed here means that a refused baud call
        // which wrote any speed before refusing would show up in Same.
        cfsetospeed(&settings, B19200);
        const termios before = settings;
        std::array<char, 128> why{};
        EXPECT_EQ(c.apply(settings, why), kFtInvalidParameter);
        // The reason must be NUL-terminated within the 128-byte buffer and match word for word.
        EXPECT_EQ(std::string(why.data()), c.why);
        // A refused code must leave the record byte-identical to its state before the call, speed
        // included.
        EXPECT_TRUE(Same(settings, before));
    }
}

}  // namespace
}  // namespace halo
