#pragma once
// The serial port settings that the device link's setup sequence hands to the driver.

#include <cstdint>

namespace halo {

struct PortParams {
    std::uint32_t BaudRate = 0;
    std::uint8_t WordLength = 0;    // data bits per character
    std::uint8_t StopBits = 0;      // driver code: 0 is one stop bit
    std::uint8_t Parity = 0;        // driver code: 0 is no parity
    std::uint16_t FlowControl = 0;  // driver code: 0 is no flow control
    std::uint8_t XonChar = 0x11;    // the ASCII DC1 and DC3 characters until a program sets them
    std::uint8_t XoffChar = 0x13;
};

}  // namespace halo
