/*
 * Makes the controller choice and turns it into the driver table the device link calls.
 * ChooseController checks for a settings error first, then takes the --port text or the Controller
 * setting, and either keeps the FTDI path with its port or builds an LED output. ControllerDriver
 * caches that choice in a static, shows any error in a box, and on the FTDI path picks the system
 * driver, which may be wrapped in a waiting output.
 */
#include "halovane/controller_choice.h"

#include "halovane/halovane_app.h"
#include "link/driver_choice.h"

namespace halo {

ChosenController ChooseController(std::string_view commandLineText,
                                  const ControllerSettings& settings, bool everyLed,
                                  OutputNotices* notices) {
    ChosenController chosen;
    // A bad setting ends the choice before any text is parsed, so --port cannot hide it.
    if (!settings.error.empty()) {
        chosen.error = settings.error;
        return chosen;
    }
    const std::string_view text =
        commandLineText.empty() ? std::string_view(settings.controller) : commandLineText;
    // everyLed never waits. An LED output clears this again below, since it waits on its own
    // through setup.waitForController.
    chosen.waitForFtdi = settings.reconnect && !everyLed;
    if (text.empty()) {
        return chosen;
    }
    const ControllerText controller = ParseControllerText(text);
    if (!controller.error.empty()) {
        chosen.error = controller.error;
        return chosen;
    }
    chosen.port = controller.port;
    if (!IsLedProtocol(controller.kind)) {
        return chosen;
    }
    LedOutputSetup setup;
    setup.map = settings.map;
    setup.everyLed = everyLed;
    setup.keepOpen = everyLed;  // Tintcheck opens and closes for every frame
    setup.waitForController = settings.reconnect;
    chosen.ledOutput = true;
    chosen.waitForFtdi = false;
    chosen.output = MakeControllerOutput(controller, setup, notices);
    chosen.error = chosen.output.error;
    return chosen;
}

const D2xxApi* ControllerDriver(std::string_view commandLineText, bool everyLed,
                                MessageDialogs& dialogs, OutputNotices* notices) {
    // Static, so the settings are read and the choice is made on the first call only; later
    // arguments are ignored.
    static ChosenController controller =
        ChooseController(commandLineText, LoadControllerSettings("config.txt"), everyLed, notices);
    if (!controller.error.empty()) {
        dialogs.ShowError("Error", controller.error);
        return nullptr;
    }
    if (controller.ledOutput) {
        return &controller.output.driver;
    }
    static const D2xxApi system = ChooseDriver(dialogs, controller.port);
    if (!controller.waitForFtdi) {
        return &system;
    }
    // The system driver is wrapped so that a lost controller is waited for; the link then talks to
    // the wrapper's table.
    controller.output =
        MakeWaitingFtdiOutput(system, halovane::kControllerDescription, controller.port, notices);
    return &controller.output.driver;
}

}  // namespace halo
