#pragma once
// The D2XX port settings in termios terms, for the built-in serial driver: each function
// changes only its part of a termios record, so the driver reads the port's settings,
// applies one of these, and writes them back.
//
//   Baud rate: the rates with a standard B constant, 50 to 4000000 where the system has them.
//   Word length 7 or 8 (CS7, CS8); stop bits 0 = one, 2 = two (CSTOPB); parity 0 none, 1 odd
//   (PARENB|PARODD), 2 even (PARENB), 3 mark (PARENB|CMSPAR|PARODD), 4 space
//   (PARENB|CMSPAR); mark and space only where the system has CMSPAR.
//   Flow control 0 none, 0x100 RTS/CTS (CRTSCTS), 0x400 XON/XOFF both ways (IXON|IXOFF) with
//   the given characters in VSTART/VSTOP. 0x200 DTR/DSR has no termios equivalent: refused.

#include <termios.h>

#include <cstdint>
#include <span>

#include "link/d2xx_api.h"

namespace halo::serial {

// Raw mode as the driver sets it at open: no byte translated or taken as a control character
// (cfmakeraw), receiver on, modem lines ignored (CLOCAL), no flow control, reads return at once.
void ApplyRawMode(termios& settings);

// Each returns kFtOk after changing `settings`; or kFtInvalidParameter, leaving `settings`
// as it was and writing the reason for the user into `why` (zero-terminated, cut to fit).
FtStatus ApplyBaudRate(termios& settings, std::uint32_t baudRate, std::span<char> why);
FtStatus ApplyDataCharacteristics(termios& settings, std::uint8_t wordLength, std::uint8_t stopBits,
                                  std::uint8_t parity, std::span<char> why);
FtStatus ApplyFlowControl(termios& settings, std::uint16_t flowControl, std::uint8_t xonChar,
                          std::uint8_t xoffChar, std::span<char> why);

}  // namespace halo::serial
