#pragma once
// The LED output a controller text names, made once at start: its transport, the output and the
// driver table the device link talks to (link/led_output_driver.h).

#include <memory>
#include <string>

#include "common/message_dialogs.h"
#include "link/controller_text.h"
#include "link/led_output.h"

namespace halo {

struct ControllerOutput {
    std::unique_ptr<LedTransport> transport;
    std::unique_ptr<LedOutput> output;
    D2xxApi driver;
    // Why the output cannot be made (a host that does not resolve), for the start-up box;
    // empty when it was made.
    std::string error;
};

// For an LED protocol kind (IsLedProtocol). A network output is opened here, so that a host
// that does not resolve is told at start.
ControllerOutput MakeControllerOutput(const ControllerText& controller, const LedOutputSetup& setup,
                                      OutputNotices* notices);

// The FTDI controller of a Halovane that waits for it when it is lost: `driver` is the system's
// FTDI driver; the controller is opened as at start (device 0, or among several the one that
// carries `description`), set up as at start, and sent the FTDI frame as it is.
ControllerOutput MakeWaitingFtdiOutput(const D2xxApi& driver, std::string_view description,
                                       std::string_view port, OutputNotices* notices);

// The driver of the one serial port `port` for the serial LED outputs: the built-in serial
// driver on POSIX systems, the COM port driver on Windows (defined with each system's driver
// choice).
D2xxApi SerialLedDriver(std::string_view port);

}  // namespace halo
