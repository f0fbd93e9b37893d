#include "halozones/common_layout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace halozones {

void PrintTo(const ZonePercent& z, std::ostream* os);

namespace {

// The expected zones by stem; every stem not listed is 0, 0, 0, 0.
ZoneSet ByStem(const std::map<std::string, ZonePercent>& zones) {
    ZoneSet out;
    out.fill({0, 0, 0, 0});
    for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
        const auto found = zones.find(std::string(halo::ZoneTable[zone].Stem));
        if (found != zones.end()) {
            out[zone] = found->second;
        }
    }
    return out;
}

void ExpectLayout(const char* name, const CommonLayout& layout, const ZoneSet& expected) {
    const std::optional<ZoneSet> made = MakeCommonLayout(layout);
    ASSERT_TRUE(made.has_value()) << name;
    for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
        EXPECT_EQ((*made)[zone], expected[zone]) << name << ": " << halo::ZoneTable[zone].Stem;
    }
}

TEST(CommonLayout, MatchesHandComputedLayouts) {
    // Four up each side and three along top and bottom, 10 % deep: the sample file's layout
    // (there the top and bottom zones are 15 % deep).
    ExpectLayout("4-4-3-3, 10 %", {4, 4, 3, 3, 10, 0},
                 ByStem({{"Right", {90, 75, 10, 25}},
                         {"Right1", {90, 50, 10, 25}},
                         {"Right2", {90, 25, 10, 25}},
                         {"Right3", {90, 0, 10, 25}},
                         {"Left", {0, 0, 10, 25}},
                         {"Left1", {0, 25, 10, 25}},
                         {"Left2", {0, 50, 10, 25}},
                         {"Left3", {0, 75, 10, 25}},
                         {"Top", {10, 0, 27, 10}},
                         {"Top1", {37, 0, 26, 10}},
                         {"Top2", {63, 0, 27, 10}},
                         {"Bottom", {63, 90, 27, 10}},
                         {"Bottom1", {37, 90, 26, 10}},
                         {"Bottom2", {10, 90, 27, 10}}}));
    ExpectLayout("2-2-1-0, 5 %", {2, 2, 1, 0, 5, 0},
                 ByStem({{"Right", {95, 50, 5, 50}},
                         {"Right1", {95, 0, 5, 50}},
                         {"Left", {0, 0, 5, 50}},
                         {"Left1", {0, 50, 5, 50}},
                         {"Top", {5, 0, 90, 5}}}));
    // No side zones: top and bottom reach the screen's corners; 100 in three is 34, 33, 33.
    ExpectLayout("0-0-3-3, 10 %", {0, 0, 3, 3, 10, 0},
                 ByStem({{"Top", {0, 0, 34, 10}},
                         {"Top1", {34, 0, 33, 10}},
                         {"Top2", {67, 0, 33, 10}},
                         {"Bottom", {67, 90, 33, 10}},
                         {"Bottom1", {34, 90, 33, 10}},
                         {"Bottom2", {0, 90, 34, 10}}}));
    // Three right zones: 100 in three, from the bottom up.
    ExpectLayout("3-0-0-0, 20 %", {3, 0, 0, 0, 20, 0},
                 ByStem({{"Right", {80, 67, 20, 33}},
                         {"Right1", {80, 34, 20, 33}},
                         {"Right2", {80, 0, 20, 34}}}));
}

TEST(CommonLayout, LeavesAGapInTheMiddleOfTheBottom) {
    // A 20 % gap from 40 to 60: two zones right of it (60..90), one left of it (10..40).
    ExpectLayout("gap 20", {4, 4, 3, 3, 10, 20}, [] {
        ZoneSet z = *MakeCommonLayout({4, 4, 3, 3, 10, 0});
        z[3] = {75, 90, 15, 10};   // Bottom
        z[7] = {60, 90, 15, 10};   // Bottom1
        z[11] = {10, 90, 30, 10};  // Bottom2
        return z;
    }());
    // An odd gap of 15 starts at 50 - 7 = 43 and ends at 58; without right zones 58..100
    // takes two zones of 21, and 10..43 (after the left zones) one of 33.
    ExpectLayout("gap 15", {0, 4, 0, 3, 10, 15},
                 ByStem({{"Left", {0, 0, 10, 25}},
                         {"Left1", {0, 25, 10, 25}},
                         {"Left2", {0, 50, 10, 25}},
                         {"Left3", {0, 75, 10, 25}},
                         {"Bottom", {79, 90, 21, 10}},
                         {"Bottom1", {58, 90, 21, 10}},
                         {"Bottom2", {10, 90, 33, 10}}}));
    // Two bottom zones around a 10 % gap, no side zones.
    ExpectLayout("two around the stand", {0, 0, 0, 2, 8, 10},
                 ByStem({{"Bottom", {55, 92, 45, 8}}, {"Bottom1", {0, 92, 45, 8}}}));
}

TEST(CommonLayout, RefusesWhatCannotBeLaidOut) {
    const CommonLayout bad[] = {
        {5, 4, 3, 3, 10, 0},   // five right zones
        {4, 4, 4, 3, 10, 0},   // four top zones
        {4, 4, 3, 3, 0, 0},    // no depth
        {4, 4, 3, 3, 51, 0},   // deeper than half the screen
        {4, 4, 3, 3, 10, -1},  // a negative gap
        {4, 4, 3, 3, 10, 80},  // the gap swallows the bottom edge
        {0, 0, 0, 1, 10, 100},
    };
    for (const CommonLayout& layout : bad) {
        EXPECT_FALSE(MakeCommonLayout(layout).has_value())
            << layout.right << layout.left << layout.top << layout.bottom << " " << layout.depth
            << " " << layout.bottomGap;
    }
}

TEST(CommonLayout, ChannelsCoverTheLastZoneWithPixels) {
    EXPECT_EQ(ChannelsForZones(*MakeCommonLayout({4, 4, 3, 3, 10, 0})), 42);
    EXPECT_EQ(ChannelsForZones(*MakeCommonLayout({2, 2, 1, 0, 5, 0})), 18);  // up to Left1
    EXPECT_EQ(ChannelsForZones(*MakeCommonLayout({1, 0, 0, 0, 5, 0})), 3);
    EXPECT_EQ(ChannelsForZones(*MakeCommonLayout({0, 0, 0, 0, 5, 0})), 0);
}

}  // namespace
}  // namespace halozones

namespace halozones {
namespace {

// A layout that follows the strip: place 1 at the start corner, then round the screen.
TEST(MakeCommonLayout, PlacesFollowTheStripFromItsCorner) {
    struct Case {
        StripStart start;
        bool clockwise;
        // Which side each of the first four places lies on (1 zone a side).
        std::array<char, 4> sides;
    };
    const Case cases[] = {
        {StripStart::BottomRight, false, {'R', 'T', 'L', 'B'}},
        {StripStart::BottomRight, true, {'B', 'L', 'T', 'R'}},
        {StripStart::TopLeft, true, {'T', 'R', 'B', 'L'}},
        {StripStart::TopLeft, false, {'L', 'B', 'R', 'T'}},
        {StripStart::BottomLeft, true, {'L', 'T', 'R', 'B'}},
        {StripStart::TopRight, false, {'T', 'L', 'B', 'R'}},
    };
    const auto side = [](const ZonePercent& zone) {
        if (zone.H > zone.W) {
            return zone.X == 0 ? 'L' : 'R';
        }
        return zone.Y == 0 ? 'T' : 'B';
    };
    for (const Case& c : cases) {
        CommonLayout layout{1, 1, 1, 1, 10, 0};
        layout.start = c.start;
        layout.clockwise = c.clockwise;
        const std::optional<ZoneSet> zones = MakeCommonLayout(layout);
        ASSERT_TRUE(zones);
        for (std::size_t place = 0; place < 4; ++place) {
            EXPECT_EQ(side((*zones)[place]), c.sides[place])
                << "start " << static_cast<int>(c.start) << " clockwise " << c.clockwise
                << " place " << place + 1;
        }
        for (std::size_t place = 4; place < kZoneCount; ++place) {
            EXPECT_EQ((*zones)[place], (ZonePercent{0, 0, 0, 0}));
        }
        EXPECT_EQ(ChannelsForZones(*zones), 12);
    }
    // Four on the right from the bottom right, counter-clockwise: places 1 to 4 go up the right.
    CommonLayout right{4, 4, 3, 3, 10, 0};
    right.start = StripStart::BottomRight;
    right.clockwise = false;
    const std::optional<ZoneSet> zones = MakeCommonLayout(right);
    ASSERT_TRUE(zones);
    EXPECT_EQ((*zones)[0], (ZonePercent{90, 75, 10, 25}));
    EXPECT_EQ((*zones)[3], (ZonePercent{90, 0, 10, 25}));
    EXPECT_EQ((*zones)[4].Y, 0);  // then the top, from the right
    EXPECT_EQ(ChannelsForZones(*zones), 42);
}

}  // namespace
}  // namespace halozones
