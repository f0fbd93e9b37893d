/*
 * Builds the LED output for a parsed controller text. It makes a transport (UDP for DDP and WLED,
 * serial otherwise), then the LedOutput that writes through it, then the D2xxApi table made from
 * that output. The transport and output live behind unique_ptrs, so the reference LedOutput holds
 * to the transport keeps pointing at the same object when ControllerOutput moves. A failure
 * returns only the error text.
 */
#include "link/controller_output.h"

#include "link/led_output_driver.h"
#include "link/network_transport.h"
#include "link/serial_transport.h"

namespace halo {

namespace {

// An output with nothing set but the error: no transport, output or driver.
ControllerOutput Failed(std::string error) {
    ControllerOutput result;
    result.error = std::move(error);
    return result;
}

}  // namespace

ControllerOutput MakeControllerOutput(const ControllerText& controller, const LedOutputSetup& setup,
                                      OutputNotices* notices) {
    ControllerOutput result;
    if (IsNetworkOutput(controller.kind)) {
        result.transport = std::make_unique<NetworkTransport>(controller.host, controller.udpPort);
        // Opening here makes an unresolved host fail at start. The half-made result is dropped,
        // and its error text is copied first.
        if (result.transport->Open() != kFtOk) {
            return Failed(result.transport->ErrorText());
        }
    } else {
        // The serial transport is not opened here. It gets the port, the baud and a driver for
        // that one port.
        SerialSetup port;
        port.baud = controller.baud;
        port.port = controller.port;
        result.transport =
            std::make_unique<SerialTransport>(SerialLedDriver(controller.port), port);
    }
    // The caller's setup is copied with only its kind replaced, so the output speaks the
    // controller's protocol.
    LedOutputSetup chosen = setup;
    chosen.kind = controller.kind;
    result.output = std::make_unique<LedOutput>(chosen, *result.transport, notices);
    result.driver = LedOutputDriver(*result.output);
    return result;
}

ControllerOutput MakeWaitingFtdiOutput(const D2xxApi& driver, std::string_view description,
                                       std::string_view port, OutputNotices* notices) {
    SerialSetup setup;
    setup.description = description;
    setup.clearLines = true;
    setup.port = port;
    setup.deviceFolder = "/dev";  // where a USB serial adapter's node appears (POSIX systems)
    ControllerOutput result;
    result.transport = std::make_unique<SerialTransport>(driver, setup);
    LedOutputSetup output;
    output.kind = ControllerKind::Ftdi;
    // This output takes the FTDI kind and waits for a lost controller, unlike those
    // MakeControllerOutput builds.
    output.waitForController = true;
    result.output = std::make_unique<LedOutput>(output, *result.transport, notices);
    result.driver = LedOutputDriver(*result.output);
    return result;
}

}  // namespace halo
