// The sample config.txt that ships with the kit: every key is set on its own line, before any
// note could mention it, and the layout it describes fits the screen.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halovane/config_file.h"
#include "halovane/light_settings.h"
#include "halovane/line_table.h"
#include "halovane/settings_parser.h"
#include "halovane/zone_layout.h"

namespace halo {
namespace {

std::vector<std::string> AllKeys() {
    std::vector<std::string> keys = {"Channels",   "Threshold", "TimerFrame", "Brightness",
                                     "Saturation", "Hue_Red",   "Hue_Green",  "Hue_Blue"};
    for (const ZoneInfo& zone : ZoneTable) {
        for (std::string_view suffix : ZoneKeySuffixes) {
            keys.push_back(std::string(zone.Stem) + std::string(suffix));
        }
    }
    return keys;
}

class SampleConfig : public ::testing::Test {
  protected:
    void SetUp() override { LoadConfigFile(HALO_SOURCE_DIR "/assets/config.txt", table_); }
    // Checks that the first line containing `key` is its own setting line.
    void ExpectFirstFoundOnItsOwnLine(const std::string& key) const {
        int first = -1;
        for (int i = 0; i < table_.count && first < 0; ++i) {
            if (table_.lines[i].find(key) != std::string::npos) {
                first = i;
            }
        }
        ASSERT_GE(first, 0) << key << " is missing";
        EXPECT_EQ(table_.lines[first].rfind(key + " =", 0), 0u)
            << key << " is first mentioned by: " << table_.lines[first];
    }
    LineTable table_;
};

TEST_F(SampleConfig, EveryKeyIsFirstFoundOnItsOwnSettingLine) {
    const std::vector<std::string> keys = AllKeys();
    ASSERT_EQ(keys.size(), 64u);
    for (const std::string& key : keys) {
        ExpectFirstFoundOnItsOwnLine(key);
        EXPECT_NO_THROW(LookupKey(table_, key)) << key;
    }
}

TEST_F(SampleConfig, SendsAllZonesAndLaysThemOutInsideTheScreen) {
    EXPECT_EQ(LookupKey(table_, "Channels"), 42);
    EXPECT_EQ(LookupKey(table_, "Hue_Red"), 128);
    for (const auto& [width, height] : {std::pair{1920u, 1080u}, std::pair{1366u, 768u},
                                        std::pair{3840u, 2160u}, std::pair{1280u, 1024u}}) {
        std::array<ZoneRect, ZoneCount> rects{};
        LayoutZones(
            width, height, [this](std::string_view key) { return LookupKey(table_, key); }, rects);
        for (const ZoneRect& rect : rects) {
            EXPECT_GT(rect.W, 0);
            EXPECT_GT(rect.H, 0);
            EXPECT_LE(rect.X + rect.W, width);
            EXPECT_LE(rect.Y + rect.H, height);
        }
    }
}

// The light's settings are in the sample, each on its own line before any note names it, and
// all of them off: the sample sends what it sent before they existed.
TEST_F(SampleConfig, ListsTheLightSettingsAllOff) {
    for (const char* key : {kSmoothingKey, kBlackBordersKey, kBorderLevelKey, kGammaRedKey,
                            kGammaGreenKey, kGammaBlueKey}) {
        ExpectFirstFoundOnItsOwnLine(key);
    }
    const LightSettings light = ReadLightSettings(table_);
    EXPECT_TRUE(light.errors.empty());
    EXPECT_EQ(light.smoothingMs, 0);
    EXPECT_EQ(light.borders, BorderMode::Off);
    EXPECT_EQ(light.gamma, (std::array<std::uint16_t, 3>{100, 100, 100}));
}

}  // namespace
}  // namespace halo
