// The keys of config.txt for smoothing, black borders and gamma: their names beside every other
// key, their ranges, and the boxes that tell a wrong value while the program goes on.

#include "halovane/light_settings.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "halovane/controller_settings.h"
#include "halovane/zone_layout.h"
#include "tests/support/line_table_of.h"

namespace halo {
namespace {

using testing::LineTableOf;

// The six keys ReadLightSettings reads. The containment test checks each of them against the older
// keys and against the other five.
const std::vector<std::string> kNewKeys = {kSmoothingKey, kBlackBordersKey, kBorderLevelKey,
                                           kGammaRedKey,  kGammaGreenKey,   kGammaBlueKey};

// Joins each ZoneTable stem with each ZoneKeySuffixes entry, one key per zone and suffix. These
// follow the eight adjustment keys and the four controller, LED and reconnect keys, so the list
// holds every key the config had before the light settings.
std::vector<std::string> EveryOtherKey() {
    std::vector<std::string> keys = {"Channels",     "Threshold",  "TimerFrame", "Brightness",
                                     "Saturation",   "Hue_Red",    "Hue_Green",  "Hue_Blue",
                                     kControllerKey, kLedCountKey, kZoneLedsKey, kReconnectKey};
    for (const ZoneInfo& zone : ZoneTable) {
        for (std::string_view suffix : ZoneKeySuffixes) {
            keys.push_back(std::string(zone.Stem) + std::string(suffix));
        }
    }
    return keys;
}

// A key is found in the first line that contains its text: a new key inside another key's line
// (or the other way round) would read the wrong value.
TEST(LightSettings, NoNewKeyContainsOrLiesInsideAnyOtherKey) {
    // The new keys are appended so that each new key is also compared with the other five. The
    // `other != key` guard stops a key from being compared with itself, since it would always
    // contain itself.
    std::vector<std::string> all = EveryOtherKey();
    all.insert(all.end(), kNewKeys.begin(), kNewKeys.end());
    for (const std::string& key : kNewKeys) {
        for (const std::string& other : all) {
            if (other != key) {
                // Both directions fail the lookup. A new key that contains an older one would be
                // matched by the older key's search. A new key lying inside an older one would
                // match that older key's line first.
                EXPECT_EQ(key.find(other), std::string::npos) << key << " contains " << other;
                EXPECT_EQ(other.find(key), std::string::npos) << other << " contains " << key;
            }
        }
    }
}

// The file holds only older keys, so every light field keeps its default and no error is recorded.
TEST(LightSettings, AbsentKeysLeaveEveryFeatureOff) {
    const LightSettings settings = ReadLightSettings(
        LineTableOf({"Channels = 42;", "Threshold = 10;", "TimerFrame = 20;", "Hue_Red = 128;"}));
    EXPECT_EQ(settings.smoothingMs, 0);
    EXPECT_EQ(settings.borders, BorderMode::Off);
    // The border level keeps its default of 13 even while borders are off.
    EXPECT_EQ(settings.borderLevel, 13);
    EXPECT_EQ(settings.gamma, (std::array<std::uint16_t, 3>{100, 100, 100}));
    EXPECT_TRUE(settings.errors.empty());
}

// Each case reads a table of one line and states every field it expects, with at most one error
// message.
TEST(LightSettings, ValuesInRangeAndTheBoxesForWrongOnes) {
    struct Case {
        const char* line;
        std::uint16_t smoothing;
        BorderMode borders;
        std::uint8_t level;
        std::uint16_t gammaRed;
        const char* error;
    };
    // Both ends of a range are accepted, and hex works as for any key: $64 gives 100. A wrong
    // value leaves its field at the default (0, Off, 13 or 100). A number out of range is reported
    // with the key, its range, the value text and the feature turned off. Text that is no number
    // gets the parser's plain message instead.
    const Case cases[] = {
        {"Smoothing = 150;", 150, BorderMode::Off, 13, 100, ""},
        {"Smoothing = 0;", 0, BorderMode::Off, 13, 100, ""},
        {"Smoothing = 2000;", 2000, BorderMode::Off, 13, 100, ""},
        {"Smoothing = $64;  hexadecimal as everywhere", 100, BorderMode::Off, 13, 100, ""},
        {"Smoothing = 2001;", 0, BorderMode::Off, 13, 100,
         "Smoothing takes a whole number from 0 to 2000, not '2001', so smoothing is off"},
        // 65686 would be 150 in the low 16 bits the older keys keep: the range sees it whole.
        {"Smoothing = 65686;", 0, BorderMode::Off, 13, 100,
         "Smoothing takes a whole number from 0 to 2000, not '65686', so smoothing is off"},
        {"Smoothing = -5;", 0, BorderMode::Off, 13, 100,
         "Smoothing takes a whole number from 0 to 2000, not '-5', so smoothing is off"},
        {"Smoothing = fast;", 0, BorderMode::Off, 13, 100, "'fast' is not a valid integer value"},
        {"BlackBorders = 1;", 0, BorderMode::LetterboxAndPillarbox, 13, 100, ""},
        {"BlackBorders = 2;", 0, BorderMode::LetterboxOnly, 13, 100, ""},
        {"BlackBorders = 3;", 0, BorderMode::Off, 13, 100,
         "BlackBorders takes a whole number from 0 to 2, not '3', so black-border following is "
         "off"},
        {"BorderLevel = 20;", 0, BorderMode::Off, 20, 100, ""},
        {"BorderLevel = 0;", 0, BorderMode::Off, 13, 100,
         "BorderLevel takes a whole number from 1 to 128, not '0', so black-border following is "
         "off"},
        {"Gamma_Red = 220;", 0, BorderMode::Off, 13, 220, ""},
        {"Gamma_Red = 49;", 0, BorderMode::Off, 13, 100,
         "Gamma_Red takes a whole number from 50 to 400, not '49', so the gamma of red is off"},
        {"Gamma_Red = 2.2;", 0, BorderMode::Off, 13, 100, "'2.2' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        // Tags every failure in this pass with the line under test.
        SCOPED_TRACE(c.line);
        const LightSettings settings = ReadLightSettings(LineTableOf({c.line}));
        EXPECT_EQ(settings.smoothingMs, c.smoothing);
        EXPECT_EQ(settings.borders, c.borders);
        EXPECT_EQ(settings.borderLevel, c.level);
        EXPECT_EQ(settings.gamma[0], c.gammaRed);
        // Green stands in for the channels no case sets, which must stay at 100.
        EXPECT_EQ(settings.gamma[1], 100);
        const std::vector<std::string> expected =
            *c.error == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.error};
        EXPECT_EQ(settings.errors, expected);
    }
}

// BlackBorders = 1 is valid on its own, but the out-of-range BorderLevel turns border following
// off as a whole. A bad Gamma_Green leaves green at 100 while Gamma_Blue still takes effect, and
// Smoothing is untouched. The two errors listed are the BorderLevel one and then the Gamma_Green
// one.
TEST(LightSettings, AWrongBorderLevelLeavesTheBordersOffAndEachWrongKeyIsTold) {
    const LightSettings settings = ReadLightSettings(
        LineTableOf({"BlackBorders = 1;", "BorderLevel = 300;", "Gamma_Green = x;",
                     "Gamma_Blue = 250;", "Smoothing = 100;"}));
    EXPECT_EQ(settings.borders, BorderMode::Off);
    EXPECT_EQ(settings.smoothingMs, 100);
    EXPECT_EQ(settings.gamma, (std::array<std::uint16_t, 3>{100, 100, 250}));
    EXPECT_EQ(settings.errors,
              (std::vector<std::string>{"BorderLevel takes a whole number from 1 to 128, not "
                                        "'300', so black-border following is off",
                                        "'x' is not a valid integer value"}));
}

}  // namespace
}  // namespace halo
