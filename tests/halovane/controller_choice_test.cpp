// Which controller a program talks to: --port over the setting, the FTDI controller as before,
// an LED output, waiting for the FTDI controller only where asked, and the mistakes told.

#include <gtest/gtest.h>

#include <string>

#include "halovane/controller_choice.h"

namespace halo {
namespace {

TEST(ControllerChoice, CommandLineOverSettingAndWhatEachChoiceGives) {
    const struct {
        const char* what;
        const char* commandLine;
        const char* setting;
        bool reconnect;
        bool everyLed;
        bool ledOutput;
        const char* port;
        bool waitForFtdi;
    } cases[] = {
        {"nothing named: the FTDI controller as before", "", "", false, false, false, "", false},
        {"--port wins over the setting", "/dev/ttyUSB1", "wled:127.0.0.1", false, false, false,
         "/dev/ttyUSB1", false},
        {"the setting names a network output", "", "ddp:127.0.0.1:4049", false, false, true, "",
         false},
        {"the setting names a serial device", "", "/dev/ttyACM0", false, false, false,
         "/dev/ttyACM0", false},
        {"Halovane waits for its FTDI controller", "", "", true, false, false, "", true},
        {"Tintcheck never waits for it", "", "", true, true, false, "", false},
        {"an LED output waits by itself", "wled:127.0.0.1", "", true, false, true, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ControllerSettings settings;
        settings.controller = c.setting;
        settings.reconnect = c.reconnect;
        // ChooseController takes the command-line text ahead of the settings. The everyLed flag,
        // set only in the Tintcheck row, keeps it from waiting for the FTDI controller even with
        // Reconnect on. The last argument is null in every row.
        const ChosenController chosen =
            ChooseController(c.commandLine, settings, c.everyLed, nullptr);
        // Every row is a valid choice, so no row may give an error.
        EXPECT_EQ(chosen.error, "");
        EXPECT_EQ(chosen.ledOutput, c.ledOutput);
        EXPECT_EQ(chosen.port, c.port);
        EXPECT_EQ(chosen.waitForFtdi, c.waitForFtdi);
        // An output object comes with an LED output and only then, so rows that name a port or
        // nothing expect a null output.
        EXPECT_EQ(chosen.output.output != nullptr, c.ledOutput);
    }
}

TEST(ControllerChoice, AWrongSettingOrTextIsTheStartUpError) {
    ControllerSettings wrongCount;
    wrongCount.error =
        "LedCount takes a whole number from 1 to 4096, with 4096 LEDs at most in "
        "all, not '0'";
    // An error already in the settings is handed on word for word as the choice's error.
    EXPECT_EQ(ChooseController("", wrongCount, false, nullptr).error, wrongCount.error);
    ControllerSettings unknownKind;
    // The text before the first colon is taken as the kind. One outside the four known kinds is
    // refused, naming those kinds and the serial device, rather than being opened as a device
    // name.
    unknownKind.controller = "artnet:10.0.0.2";
    EXPECT_EQ(ChooseController("", unknownKind, false, nullptr).error,
              "Unknown controller kind 'artnet' in 'artnet:10.0.0.2': use adalight:, awa:, ddp:, "
              "wled: or a serial device");
}

}  // namespace
}  // namespace halo
