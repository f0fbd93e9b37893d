// The controller's keys of config.txt: their text rules, the LED map they give, and the
// mistakes the start-up box names.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "halovane/controller_settings.h"
#include "tests/support/line_table_of.h"

namespace halo {
namespace {

using testing::LineTableOf;

// With neither LedCount nor ZoneLeds given, the map still totals 14 LEDs, which is also the most
// counts ZoneLeds takes.
TEST(ControllerSettings, AbsentKeysKeepTodaysController) {
    const ControllerSettings settings =
        ReadControllerSettings(LineTableOf({"Channels = 42;", "TimerFrame = 20;"}));
    EXPECT_EQ(settings.controller, "");
    EXPECT_FALSE(settings.reconnect);
    EXPECT_EQ(settings.error, "");
    EXPECT_EQ(TotalLeds(settings.map), 14u);
}

TEST(ControllerSettings, TheControllerTextTheLedMapAndReconnect) {
    const ControllerSettings settings = ReadControllerSettings(
        LineTableOf({"Controller = wled:192.168.1.60 ;  the strip on the desk",
                     "ZoneLeds = 30, 30,0,12;", "Reconnect = 1;"}));
    EXPECT_EQ(settings.controller, "wled:192.168.1.60");
    EXPECT_TRUE(settings.map.givenPerZone);
    EXPECT_EQ(settings.map.perZone[0], 30);
    EXPECT_EQ(settings.map.perZone[2], 0);
    EXPECT_EQ(settings.map.perZone[3], 12);
    EXPECT_EQ(TotalLeds(settings.map), 72u);
    EXPECT_TRUE(settings.reconnect);
    EXPECT_EQ(settings.error, "");

    // LedCount gives only a total, so the map is not marked as given per zone.
    const ControllerSettings spread = ReadControllerSettings(LineTableOf({"LedCount = 120;"}));
    EXPECT_FALSE(spread.map.givenPerZone);
    EXPECT_EQ(spread.map.total, 120);
}

// Each bad value is quoted as written. An empty count between commas, fifteen counts, and a sum
// over 4096 (4000 + 100 = 4100) all get the same ZoneLeds message. Reconnect reports text that is
// not a number in its own words.
TEST(ControllerSettings, WrongValuesAreNamed) {
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"LedCount = 0;",
         "LedCount takes a whole number from 1 to 4096, with 4096 LEDs at most in all, not '0'"},
        {"LedCount = many;",
         "LedCount takes a whole number from 1 to 4096, with 4096 LEDs at "
         "most in all, not 'many'"},
        {"ZoneLeds = 30,,30;",
         "ZoneLeds takes up to 14 counts from 0 to 4096, separated by "
         "commas, with 4096 LEDs at most in all, not '30,,30'"},
        {"ZoneLeds = 1,1,1,1,1,1,1,1,1,1,1,1,1,1,1;",
         "ZoneLeds takes up to 14 counts from 0 to 4096, separated by commas, with 4096 LEDs at "
         "most in all, not '1,1,1,1,1,1,1,1,1,1,1,1,1,1,1'"},
        {"ZoneLeds = 4000, 100;",
         "ZoneLeds takes up to 14 counts from 0 to 4096, separated by "
         "commas, with 4096 LEDs at most in all, not '4000, 100'"},
        {"Reconnect = yes;", "Reconnect: 'yes' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Each line is read alone, so its message is the only error the settings carry.
        EXPECT_EQ(ReadControllerSettings(LineTableOf({c.line})).error, c.error);
    }
}

}  // namespace
}  // namespace halo
