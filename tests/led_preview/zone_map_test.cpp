#include "tools/led_preview/zone_map.h"

#include <gtest/gtest.h>

#include <ostream>

#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "tests/support/temp_folder.h"

namespace halo::preview {
namespace {

const std::string kSample = std::string(HALO_SOURCE_DIR) + "/assets/config.txt";

struct PlaceCase {
    const char* stem;
    Edge edge;
    double from, to;
};

// The sample settings: four zones up each side, three along the top and the bottom, each shown
// on its own stretch of its edge.
TEST(ZoneMap, SampleSettingsPlaceEveryZoneOnItsEdge) {
    const ZoneMap map = LoadZoneMap(kSample.c_str(), 1920, 1080);
    ASSERT_EQ(map.problem, "");
    EXPECT_EQ(map.frameLength, 43);
    const PlaceCase cases[] = {
        {"Right", Edge::Right, 0.75, 1.0},   {"Left", Edge::Left, 0.0, 0.25},
        {"Top", Edge::Top, 0.10, 0.37},      {"Bottom", Edge::Bottom, 0.63, 0.90},
        {"Right1", Edge::Right, 0.50, 0.75}, {"Left1", Edge::Left, 0.25, 0.50},
        {"Top1", Edge::Top, 0.37, 0.63},     {"Bottom1", Edge::Bottom, 0.37, 0.63},
        {"Right2", Edge::Right, 0.25, 0.50}, {"Left2", Edge::Left, 0.50, 0.75},
        {"Top2", Edge::Top, 0.63, 0.90},     {"Bottom2", Edge::Bottom, 0.10, 0.37},
        {"Right3", Edge::Right, 0.0, 0.25},  {"Left3", Edge::Left, 0.75, 1.0},
    };
    for (std::size_t i = 0; i < ZoneCount; ++i) {
        const ZoneSpot& zone = map.zones[i];
        SCOPED_TRACE(cases[i].stem);
        EXPECT_EQ(zone.stem, cases[i].stem);
        EXPECT_EQ(zone.slot, i + 1);
        EXPECT_EQ(zone.edge, cases[i].edge);
        EXPECT_NEAR(zone.from, cases[i].from, 1e-9);
        EXPECT_NEAR(zone.to, cases[i].to, 1e-9);
        EXPECT_TRUE(map.Sent(zone.slot));
    }
    // The pixel rectangles are Halovane's own (90 % of 1920 loses a pixel there too).
    EXPECT_EQ(map.zones[0].pixels.X, 1727);
    EXPECT_EQ(map.zones[0].pixels.Y, 810);
    EXPECT_EQ(map.zones[0].pixels.W, 191);
    EXPECT_EQ(map.zones[0].pixels.H, 270);
}

struct EdgeCase {
    const char* name;
    std::map<std::string, std::uint16_t> keys;  // the zone "Right"'s keys; others are 1
    std::uint32_t width, height;
    Edge edge;
};

// Test names and failure messages show the case's name rather than its bytes.
void PrintTo(const EdgeCase& c, std::ostream* out) {
    *out << c.name;
}

class NearestEdgeCases : public ::testing::TestWithParam<EdgeCase> {};

// The edge follows where the zone is, not its name; a tie goes to the name's edge.
TEST_P(NearestEdgeCases, PlacesTheZone) {
    const EdgeCase& c = GetParam();
    const ZoneMap map = MakeZoneMap(c.width, c.height, [&c](std::string_view key) {
        const auto found = c.keys.find(std::string(key));
        return found == c.keys.end() ? std::uint16_t{1} : found->second;
    });
    EXPECT_EQ(map.zones[0].edge, c.edge);
}

const EdgeCase kEdgeCases[] = {
    {"NamedEdge",
     {{"Right_X", 90}, {"Right_Y", 40}, {"Right_W", 10}, {"Right_H", 20}},
     1920,
     1080,
     Edge::Right},
    {"MovedToTheTop",
     {{"Right_X", 40}, {"Right_Y", 0}, {"Right_W", 20}, {"Right_H", 10}},
     1920,
     1080,
     Edge::Top},
    {"MovedToTheBottom",
     {{"Right_X", 40}, {"Right_Y", 92}, {"Right_W", 20}, {"Right_H", 8}},
     1920,
     1080,
     Edge::Bottom},
    // Centred at 10 % and 10 %: in pixels the left edge is nearer on a wide screen and the top
    // edge on a tall one.
    {"WideScreen",
     {{"Right_X", 0}, {"Right_Y", 0}, {"Right_W", 20}, {"Right_H", 20}},
     1920,
     1080,
     Edge::Top},
    {"TallScreen",
     {{"Right_X", 0}, {"Right_Y", 0}, {"Right_W", 20}, {"Right_H", 20}},
     1080,
     1920,
     Edge::Left},
    // The middle of a square screen is as near to every edge: the name decides.
    {"TieKeepsTheName",
     {{"Right_X", 40}, {"Right_Y", 40}, {"Right_W", 20}, {"Right_H", 20}},
     1000,
     1000,
     Edge::Right},
    // Past the screen's corner (-1 reads as 65535): still on an edge, the bar clamped to it.
    {"BeyondTheScreen",
     {{"Right_X", 65535}, {"Right_Y", 50}, {"Right_W", 5}, {"Right_H", 5}},
     1920,
     1080,
     Edge::Right},
};

INSTANTIATE_TEST_SUITE_P(Zones, NearestEdgeCases, ::testing::ValuesIn(kEdgeCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& test) {
                             return std::string(test.param.name);
                         });

TEST(ZoneMap, ChannelsDecideWhichZonesAreSent) {
    halo::testing::TempFolder folder;
    std::ofstream(folder.File("config.txt")) << "Channels = 4;\nTimerFrame = 20;\n";
    const ZoneMap map = LoadZoneMap(folder.File("config.txt").c_str(), 1920, 1080);
    EXPECT_EQ(map.problem, "");
    EXPECT_EQ(map.frameLength, 5);
    EXPECT_EQ(map.ColourBytes(), 4u);
    EXPECT_TRUE(map.Sent(1));
    EXPECT_TRUE(map.Sent(2));  // its red byte only
    EXPECT_FALSE(map.Sent(3));

    std::ofstream(folder.File("config.txt")) << "Channels = 255;\n";  // frames of 0 bytes
    EXPECT_EQ(LoadZoneMap(folder.File("config.txt").c_str(), 1920, 1080).ColourBytes(), 0u);
}

// Settings Halovane cannot use: the preview says why and spreads the zones along the edges
// their names give, in the order of their numbers.
TEST(ZoneMap, UnusableSettingsSpreadTheZonesEvenly) {
    halo::testing::TempFolder folder;
    const ZoneMap missing = LoadZoneMap(folder.File("config.txt").c_str(), 1920, 1080);
    EXPECT_NE(missing.problem.find("File not found"), std::string::npos) << missing.problem;
    EXPECT_EQ(missing.frameLength, 43);

    std::ofstream(folder.File("config.txt")) << "Left_Y = ten;\n";
    const ZoneMap bad = LoadZoneMap(folder.File("config.txt").c_str(), 1920, 1080);
    EXPECT_NE(bad.problem.find("'ten' is not a valid integer value"), std::string::npos)
        << bad.problem;
    // Right, Right1, Right2, Right3 share the right edge in quarters; Top, Top1, Top2 in thirds.
    const std::array<std::uint8_t, 4> rightSlots = {1, 5, 9, 13};
    for (std::size_t i = 0; i < rightSlots.size(); ++i) {
        const ZoneSpot& zone = bad.zones[rightSlots[i] - 1u];
        EXPECT_EQ(zone.edge, Edge::Right);
        EXPECT_DOUBLE_EQ(zone.from, i / 4.0);
        EXPECT_DOUBLE_EQ(zone.to, (i + 1) / 4.0);
    }
    EXPECT_EQ(bad.zones[10].edge, Edge::Top);  // Top2
    EXPECT_DOUBLE_EQ(bad.zones[10].from, 2 / 3.0);
}

// With more than one unusable value the preview names the one Halovane stops at: the zones'
// keys are read in Halovane's order, which takes the Left zones before the Right ones.
TEST(ZoneMap, ProblemNamesTheValueHalovaneStopsAt) {
    halo::testing::TempFolder folder;
    std::ofstream(folder.File("config.txt")) << "Right_X = six;\nLeft_Y = ten;\n";
    const ZoneMap map = LoadZoneMap(folder.File("config.txt").c_str(), 1920, 1080);
    EXPECT_NE(map.problem.find("'ten' is not a valid integer value"), std::string::npos)
        << map.problem;
}

}  // namespace
}  // namespace halo::preview
