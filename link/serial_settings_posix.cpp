/*
 * Turns the D2XX baud, data-format and flow-control codes into termios fields on a record the
 * caller owns. Each Apply function checks its input before changing the record. On refusal it goes
 * through Refuse, which writes the reason for the user and returns invalid parameter. ApplyRawMode
 * sets the starting state that the others adjust. Nothing here writes to the port, so the caller
 * must write the record back.
 */
#include "link/serial_settings_posix.h"

#include <cstdarg>
#include <cstdio>

namespace halo::serial {

namespace {

// The D2XX codes of FT_SetDataCharacteristics and FT_SetFlowControl.
constexpr std::uint8_t kBits7 = 7;
constexpr std::uint8_t kBits8 = 8;
constexpr std::uint8_t kStopBits1 = 0;
constexpr std::uint8_t kStopBits2 = 2;
constexpr std::uint8_t kParityNone = 0;
constexpr std::uint8_t kParityOdd = 1;
constexpr std::uint8_t kParityEven = 2;
// These are maybe_unused because only the CMSPAR cases below use them; without CMSPAR, codes 3 and
// 4 fall to the refusal.
[[maybe_unused]] constexpr std::uint8_t kParityMark = 3;
[[maybe_unused]] constexpr std::uint8_t kParitySpace = 4;
constexpr std::uint16_t kFlowNone = 0x0000;
constexpr std::uint16_t kFlowRtsCts = 0x0100;
constexpr std::uint16_t kFlowDtrDsr = 0x0200;
constexpr std::uint16_t kFlowXonXoff = 0x0400;

// Pairs each rate with its speed_t constant, since the constant need not equal the rate. An #ifdef
// entry exists only where the system defines that constant, so 2000000 is refused on a system
// without B2000000.
struct BaudRate {
    std::uint32_t rate;
    speed_t code;
};

// The rates with a standard constant on this system.
constexpr BaudRate kBaudRates[] = {
    {50, B50},           {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},         {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},       {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600},     {115200, B115200}, {230400, B230400},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000},
#endif
#ifdef B1152000
    {1152000, B1152000},
#endif
#ifdef B1500000
    {1500000, B1500000},
#endif
#ifdef B2000000
    {2000000, B2000000},
#endif
#ifdef B2500000
    {2500000, B2500000},
#endif
#ifdef B3000000
    {3000000, B3000000},
#endif
#ifdef B3500000
    {3500000, B3500000},
#endif
#ifdef B4000000
    {4000000, B4000000},
#endif
};

#ifdef CMSPAR
// Includes CMSPAR where the system has it, so that clearing the parity bits also undoes an earlier
// mark or space setting.
constexpr tcflag_t kParityMask = PARENB | PARODD | CMSPAR;
#else
constexpr tcflag_t kParityMask = PARENB | PARODD;
#endif

// Skips formatting when the caller gives no buffer. vsnprintf cuts the text to fit and ends it
// with a zero. Returning the status lets each refusal be a single return.
[[gnu::format(printf, 2, 3)]] FtStatus Refuse(std::span<char> why, const char* format, ...) {
    if (!why.empty()) {
        std::va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(why.data(), why.size(), format, arguments);
        va_end(arguments);
    }
    return kFtInvalidParameter;
}

}  // namespace

void ApplyRawMode(termios& settings) {
    cfmakeraw(&settings);
    // CREAD turns the receiver on and CLOCAL ignores the modem lines. CRTSCTS is cleared because
    // cfmakeraw leaves it alone, so the port starts without hardware flow control whatever it had
    // before.
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    // cfmakeraw leaves input flow control from the far end's side (IXOFF, IXANY) alone.
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // VMIN 0 with VTIME 0 makes a read return at once with the bytes already waiting, possibly
    // none.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
}

FtStatus ApplyBaudRate(termios& settings, std::uint32_t baudRate, std::span<char> why) {
    for (const BaudRate& entry : kBaudRates) {
        if (entry.rate == baudRate) {
            // Works on a copy so that a failing cfsetispeed or cfsetospeed leaves the caller's
            // record unchanged; the break then falls through to the refusal.
            termios changed = settings;
            if (cfsetispeed(&changed, entry.code) != 0 || cfsetospeed(&changed, entry.code) != 0) {
                break;
            }
            settings = changed;
            return kFtOk;
        }
    }
    return Refuse(why, "%u baud is not a rate the system's serial ports offer.",
                  static_cast<unsigned>(baudRate));
}

FtStatus ApplyDataCharacteristics(termios& settings, std::uint8_t wordLength, std::uint8_t stopBits,
                                  std::uint8_t parity, std::span<char> why) {
    if (wordLength != kBits7 && wordLength != kBits8) {
        return Refuse(why, "The serial port takes 7 or 8 data bits, not %u.", wordLength);
    }
    if (stopBits != kStopBits1 && stopBits != kStopBits2) {
        return Refuse(why, "Stop bits code %u is neither one (0) nor two (2) stop bits.", stopBits);
    }
    tcflag_t parityFlags = 0;
    switch (parity) {
        case kParityNone:
            break;
        case kParityOdd:
            parityFlags = PARENB | PARODD;
            break;
        case kParityEven:
            parityFlags = PARENB;
            break;
#ifdef CMSPAR
        case kParityMark:
            parityFlags = PARENB | CMSPAR | PARODD;
            break;
        case kParitySpace:
            parityFlags = PARENB | CMSPAR;
            break;
#endif
        default:
            return Refuse(why, "Parity code %u is not available on the system's serial ports.",
                          parity);
    }
    // All three codes were checked above, so nothing changes on refusal. For example, 8 bits, stop
    // code 2 and parity 2 clear the old bits and leave CS8 | CSTOPB | PARENB.
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | kParityMask);
    settings.c_cflag |= wordLength == kBits7 ? CS7 : CS8;
    if (stopBits == kStopBits2) {
        settings.c_cflag |= CSTOPB;
    }
    settings.c_cflag |= parityFlags;
    return kFtOk;
}

FtStatus ApplyFlowControl(termios& settings, std::uint16_t flowControl, std::uint8_t xonChar,
                          std::uint8_t xoffChar, std::span<char> why) {
    switch (flowControl) {
        case kFlowNone:
        case kFlowRtsCts:
        case kFlowXonXoff:
            break;
        case kFlowDtrDsr:
            return Refuse(why,
                          "DTR/DSR flow control is not available on the system's serial ports: "
                          "use RTS/CTS, XON/XOFF or none.");
        default:
            return Refuse(why, "Flow control code 0x%X is not one the driver knows.", flowControl);
    }
    // Both kinds of flow control are cleared first, so switching modes never leaves the old one
    // on. The XON and XOFF characters are written only for XON/XOFF; in other modes VSTART and
    // VSTOP keep what they held.
    settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (flowControl == kFlowRtsCts) {
        settings.c_cflag |= CRTSCTS;
    } else if (flowControl == kFlowXonXoff) {
        settings.c_iflag |= IXON | IXOFF;
        settings.c_cc[VSTART] = static_cast<cc_t>(xonChar);
        settings.c_cc[VSTOP] = static_cast<cc_t>(xoffChar);
    }
    return kFtOk;
}

}  // namespace halo::serial
