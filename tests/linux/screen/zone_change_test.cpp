// The rectangle overlap and the zone change record shared by the Linux sources, by a table of
// rectangles as the X server, a wlroots compositor and a PipeWire producer send them: on the
// edges, just outside them, empty, and with corners and sizes whose 32-bit sums wrap.

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/linux/screen/zone_change.h"

namespace halo::linux_layer {
namespace {

constexpr std::int64_t kMax32 = 0xFFFFFFFF;

struct OverlapCase {
    const char* name;
    DamageRect a;
    DamageRect b;
    bool overlap;
};

constexpr DamageRect kZone{100, 10, 40, 30};  // x 100 to 139, y 10 to 39

TEST(ZoneChange, OverlapIsExactOnTheEdgesAndNeverWraps) {
    const OverlapCase cases[] = {
        {"inside", kZone, {110, 15, 5, 5}, true},
        {"first pixel", kZone, {100, 10, 1, 1}, true},
        {"last pixel", kZone, {139, 39, 1, 1}, true},
        {"left of it", kZone, {99, 20, 1, 1}, false},
        {"right of it", kZone, {140, 20, 1, 1}, false},
        {"above it", kZone, {120, 9, 1, 1}, false},
        {"below it", kZone, {120, 40, 1, 1}, false},
        {"around it", kZone, {0, 0, 1000, 1000}, true},
        {"empty damage on it", kZone, {110, 15, 0, 5}, false},
        {"empty zone", {100, 10, 0, 30}, {0, 0, 1000, 1000}, false},
        // Sums past 32 bits: a width reaching from 50 past the end of the 32-bit range covers
        // the zone, and one at the top of the range does not reach back to it.
        {"width wrapping 32 bits", kZone, {50, 0, kMax32 - 15, 100}, true},
        {"height wrapping 32 bits", kZone, {0, 5, 1000, kMax32 - 2}, true},
        {"corner at the top of the range", kZone, {kMax32, 10, 200, 10}, false},
        {"negative corner", kZone, {-50, -50, 151, 61}, true},
        {"negative corner short of it", kZone, {-50, -50, 150, 61}, false},
    };
    for (const OverlapCase& c : cases) {
        EXPECT_EQ(Overlap(c.a, c.b), c.overlap) << c.name;
        EXPECT_EQ(Overlap(c.b, c.a), c.overlap) << c.name << ", the other way round";
    }
}

TEST(ZoneChange, ReachingPastAnAreaCountsIn64Bits) {
    const struct Case {
        const char* name;
        DamageRect rect;
        bool past;
    } cases[] = {
        {"one pixel in a one-pixel area", {0, 0, 1, 1}, false},
        {"two pixels wide", {0, 0, 2, 1}, true},
        {"one pixel to the right", {1, 0, 1, 1}, true},
        {"one pixel below", {0, 1, 1, 1}, true},
        {"wrapping width", {kMax32, 0, 2, 1}, true},
        {"wrapping height", {0, kMax32, 1, 2}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReachesPast(c.rect, 1, 1), c.past) << c.name;
    }
}

// A record follows one reading: damage before the reading is forgotten, damage after it on
// its rectangle marks it, damage elsewhere does not, and a new reading clears the mark.
TEST(ZoneChange, ARecordIsStillShownUntilDamageTouchesItsRectangle) {
    ZoneChange change;
    EXPECT_FALSE(change.StillShown());  // never read
    change.Reading(kZone);
    EXPECT_FALSE(change.StillShown());  // under way
    change.read = true;
    EXPECT_TRUE(change.StillShown());
    EXPECT_FALSE(change.Note({140, 10, 5, 5}));
    EXPECT_TRUE(change.StillShown());
    EXPECT_TRUE(change.Note({139, 39, 1, 1}));
    EXPECT_FALSE(change.StillShown());
    EXPECT_TRUE(change.Note({0, 0, 1, 1}));  // stays damaged
    change.Reading(kZone);
    change.read = true;
    EXPECT_TRUE(change.StillShown());
    // A reading made at once (a source reading its own picture) is complete as it is noted,
    // and takes the new rectangle: damage of the old one no longer counts.
    change.Note({139, 39, 1, 1});
    change.Read({500, 500, 10, 10});
    EXPECT_TRUE(change.StillShown());
    EXPECT_FALSE(change.Note({139, 39, 1, 1}));
    EXPECT_TRUE(change.Note({505, 505, 1, 1}));
}

}  // namespace
}  // namespace halo::linux_layer
