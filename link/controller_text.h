#pragma once
// The text that names the LED controller, the same on every system: the "Controller" setting
// of config.txt and, on Linux, --port.
//   PATH                  a serial device with the FTDI controller's frame (today's default)
//   adalight:PORT[@BAUD]  an Adalight controller on a serial port, 115200 baud unless given
//   awa:PORT[@BAUD]       an AWA (HyperSerial) controller, 2,000,000 baud unless given
//   ddp:HOST[:PORT]       a DDP receiver on the network, port 4048 unless given
//   wled:HOST[:PORT]      WLED's UDP realtime protocol (DNRGB), port 21324 unless given
// A text whose part before the first ':' is a word of letters and digits (and not a Windows
// drive letter) names a kind; any other text is a serial device.

#include <cstdint>
#include <string>
#include <string_view>

namespace halo {

enum class ControllerKind { Ftdi, Adalight, Awa, Ddp, Wled };

struct ControllerText {
    ControllerKind kind = ControllerKind::Ftdi;
    std::string port;        // the serial device (Ftdi, Adalight, Awa)
    std::uint32_t baud = 0;  // Adalight and AWA
    std::string host;        // DDP and WLED
    std::uint16_t udpPort = 0;
    // Empty when the text is valid, else one sentence that names what is wrong.
    std::string error;
};

// The examples --help shows, one a line.
inline constexpr std::string_view kControllerTextExamples =
    "  --port /dev/ttyUSB0                  the FTDI controller on a serial port\n"
    "  --port adalight:/dev/ttyACM0@115200  an Adalight Arduino (115200 baud unless given)\n"
    "  --port awa:/dev/ttyUSB0@2000000      an AWA (HyperSerial) controller (2000000 unless "
    "given)\n"
    "  --port ddp:192.168.1.50              a DDP receiver on the network (port 4048 unless "
    "given)\n"
    "  --port wled:wled-desk.local          WLED over UDP realtime (port 21324 unless given)\n";

ControllerText ParseControllerText(std::string_view text);

// Whether the controller takes the LED strip's protocols rather than the FTDI frame.
inline bool IsLedProtocol(ControllerKind kind) {
    return kind != ControllerKind::Ftdi;
}
inline bool IsNetworkOutput(ControllerKind kind) {
    return kind == ControllerKind::Ddp || kind == ControllerKind::Wled;
}

}  // namespace halo
