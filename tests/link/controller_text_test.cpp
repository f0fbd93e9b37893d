// The controller text of config.txt and --port: every kind, its defaults, and the mistakes.

#include <gtest/gtest.h>

#include <string>

#include "link/controller_text.h"

namespace halo {
namespace {

// Each row is a controller text and every field ParseControllerText must fill. A field the kind
// does not use is expected empty or zero, so serial kinds carry no host and network kinds no port
// or baud. Rows without @ or :port pin the defaults: Ftdi keeps baud 0, adalight 115200, awa
// 2000000, ddp port 4048, wled 21324. The "C:/ports/x" row shows that a drive letter's colon is
// not read as a kind prefix.
TEST(ControllerText, EveryKindWithItsDefaults) {
    using K = ControllerKind;
    const struct {
        const char* text;
        K kind;
        const char* port;
        std::uint32_t baud;
        const char* host;
        std::uint16_t udpPort;
    } cases[] = {
        {"/dev/ttyUSB0", K::Ftdi, "/dev/ttyUSB0", 0, "", 0},
        {"COM3", K::Ftdi, "COM3", 0, "", 0},
        {"C:/ports/x", K::Ftdi, "C:/ports/x", 0, "", 0},
        {"adalight:/dev/ttyACM0", K::Adalight, "/dev/ttyACM0", 115200, "", 0},
        {"adalight:COM4@230400", K::Adalight, "COM4", 230400, "", 0},
        {"awa:/dev/ttyUSB1", K::Awa, "/dev/ttyUSB1", 2000000, "", 0},
        {"awa:/dev/serial/by-id/usb-x@921600", K::Awa, "/dev/serial/by-id/usb-x", 921600, "", 0},
        {"ddp:192.168.1.50", K::Ddp, "", 0, "192.168.1.50", 4048},
        {"ddp:strip.local:4049", K::Ddp, "", 0, "strip.local", 4049},
        {"wled:wled-desk.local", K::Wled, "", 0, "wled-desk.local", 21324},
        {"wled:127.0.0.1:5000", K::Wled, "", 0, "127.0.0.1", 5000},
    };
    // SCOPED_TRACE labels any failure with the text under test, so failing rows of the loop can be
    // told apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ControllerText parsed = ParseControllerText(c.text);
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.kind, c.kind);
        EXPECT_EQ(parsed.port, c.port);
        EXPECT_EQ(parsed.baud, c.baud);
        EXPECT_EQ(parsed.host, c.host);
        EXPECT_EQ(parsed.udpPort, c.udpPort);
    }
}

// Each error is compared as a whole string, so any change to a message's wording, including
// quoting an empty port as '', fails here. The rows cover empty text, an unknown prefix, a missing
// port or host, a baud that is not a number or is zero, and a port that is empty or above 65535.
TEST(ControllerText, AMistakeIsNamedInOneSentence) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "The controller text is empty"},
        {"artnet:10.0.0.2",
         "Unknown controller kind 'artnet' in 'artnet:10.0.0.2': use adalight:, awa:, ddp:, "
         "wled: or a serial device"},
        {"adalight:",
         "The controller 'adalight:' names no serial port: write adalight:PORT, for "
         "example adalight:/dev/ttyACM0"},
        {"awa:/dev/ttyUSB0@fast",
         "'fast' is not a baud rate, in the controller 'awa:/dev/ttyUSB0@fast'"},
        {"adalight:/dev/ttyACM0@0",
         "'0' is not a baud rate, in the controller 'adalight:/dev/ttyACM0@0'"},
        {"ddp:",
         "The controller 'ddp:' names no host: write ddp:HOST, for example "
         "ddp:192.168.1.50"},
        {"wled:host:70000", "'70000' is not a port number, in the controller 'wled:host:70000'"},
        {"ddp:host:", "'' is not a port number, in the controller 'ddp:host:'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseControllerText(c.text).error, c.error);
    }
}

}  // namespace
}  // namespace halo
