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
    ControllerOutput output;
    // For the start-up box, in one sentence; empty when the choice was made.
    std::string error;
};

// `commandLineText` is --port's text (empty when not given), which wins over the setting.
// Tintcheck asks for `everyLed`.
ChosenController ChooseController(std::string_view commandLineText,
                                  const ControllerSettings& settings, bool everyLed,
                                  OutputNotices* notices);

}  // namespace halo
