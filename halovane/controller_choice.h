#pragma once
// Which controller a program talks to, decided once at start from --port (Linux) or else the
// "Controller" setting: the FTDI controller as today (the system's own driver choice, on the
// serial device named, if any), or an LED output (link/controller_output.h). Shared by Halovane
// and Tintcheck on every system.

#include <string>
#include <string_view>

#include "halovane/controller_settings.h"
#include "link/controller_output.h"

namespace halo {

struct ChosenController {
    // False: the FTDI controller, through the driver the system chooses for `port` (empty:
    // none named). True: `output` and its driver table.
    bool ledOutput = false;
    std::string port;
    // The FTDI controller, waited for when it is lost (Halovane with "Reconnect").
    bool waitForFtdi = false;
    ControllerOutput output;
    // For the start-up box, in one sentence; empty when the choice was made.
    std::string error;
};

// `commandLineText` is --port's text (empty when not given), which wins over the setting.
// Tintcheck asks for `everyLed`; it opens the controller for every frame, so it never waits for
// an FTDI controller.
ChosenController ChooseController(std::string_view commandLineText,
                                  const ControllerSettings& settings, bool everyLed,
                                  OutputNotices* notices);

// A program's controller for its whole run, chosen as above from `commandLineText` and the
// settings of config.txt in the current folder: the driver table the device link talks to (the
// LED output's, or the system's own choice for the FTDI controller, ChooseDriver, behind an
// output that waits for it when "Reconnect" asks so). When the
// controller cannot be used, an error box captioned "Error" says why and the result is null.
// Called once per program.
const D2xxApi* ControllerDriver(std::string_view commandLineText, bool everyLed,
                                MessageDialogs& dialogs, OutputNotices* notices);

}  // namespace halo
