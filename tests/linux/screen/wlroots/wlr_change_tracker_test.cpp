// The wlroots source's change tracker without a compositor: tables of what happens (damage
// rectangles of copies and probes, copies asked for and taken, ticks) and what it must decide
// (which zones to copy again, whether a whole copy is wanted and with damage, how changes are
// learnt).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/screen/wlroots/wlr_change_tracker.h"

namespace halo::linux_layer {
namespace {

using Learning = ScreencopyChangeTracker::Learning;
using Verdict = ScreencopyChangeTracker::ProbeVerdict;

// A 1280 x 720 output shown as it is, and two zones: 0 at (100, 10) and 1 at (600, 400), each
// 40 x 30.
constexpr PictureLayout kNormal{1280, 720, OutputTransform::Normal, false};
constexpr PictureLayout kInverted{1280, 720, OutputTransform::Normal, true};
constexpr std::uint16_t kZoneX[] = {100, 600};
constexpr std::uint16_t kZoneY[] = {10, 400};

// A tracker that learns from probes, with both zones read once from a first whole copy.
ScreencopyChangeTracker ProbingTracker() {
    ScreencopyChangeTracker tracker;
    tracker.Start(true);
    for (int zone = 0; zone < 2; ++zone) {
        tracker.ZoneMade(zone, {kZoneX[zone], kZoneY[zone], 40, 30});
    }
    const BufferRect whole{0, 0, 1280, 720};
    EXPECT_EQ(tracker.ProbeAnswered({&whole, 1, false}, 1, 1, nullptr), Verdict::ZonesChanged);
    EXPECT_EQ(tracker.Learns(), Learning::FromProbes);
    tracker.CopyAsked();
    tracker.CopyTaken(false, false, {}, kNormal);
    for (int zone = 0; zone < 2; ++zone) {
        tracker.ZoneCopied(zone, true);
    }
    EXPECT_FALSE(tracker.WholeCopyWanted());
    return tracker;
}

// Which zones must be copied again, a bit per zone.
unsigned ZonesToCopy(const ScreencopyChangeTracker& tracker) {
    unsigned zones = 0;
    for (int zone = 0; zone < 2; ++zone) {
        if (!tracker.ZoneUnchanged(zone)) {
            zones |= 1u << zone;
        }
    }
    return zones;
}

struct ProbeCase {
    const char* name;
    std::vector<BufferRect> damage;
    bool overflow;
    PictureLayout layout;
    Verdict verdict;
    unsigned copied;  // the zones copied again once the whole copy asked for after it came
};

TEST(WlrChangeTracker, AProbesDamageMarksTheZonesItTouchesForTheNextWholeCopy) {
    const ProbeCase cases[] = {
        {"inside zone 0", {{110, 15, 5, 5}}, false, kNormal, Verdict::ZonesChanged, 0b01},
        {"zone 1's last pixel", {{639, 429, 1, 1}}, false, kNormal, Verdict::ZonesChanged, 0b10},
        {"just right of zone 1", {{640, 429, 1, 1}}, false, kNormal, Verdict::ZonesStill, 0},
        {"just below zone 0", {{100, 40, 40, 1}}, false, kNormal, Verdict::ZonesStill, 0},
        {"away from both", {{300, 300, 50, 50}}, false, kNormal, Verdict::ZonesStill, 0},
        {"across both", {{0, 0, 1280, 720}}, false, kNormal, Verdict::ZonesChanged, 0b11},
        {"a width past 32 bits",
         {{50, 0, 0xFFFFFFF0u, 20}},
         false,
         kNormal,
         Verdict::ZonesChanged,
         0b01},
        {"too many rectangles", {}, true, kNormal, Verdict::ZonesChanged, 0b11},
        // Rows stored bottom first: zone 0's rows counted from the bottom are 680 to 709.
        {"zone 0 counted from the bottom",
         {{110, 690, 5, 5}},
         false,
         kInverted,
         Verdict::ZonesChanged,
         0b01},
        {"the same on an upright buffer",
         {{110, 690, 5, 5}},
         false,
         kNormal,
         Verdict::ZonesStill,
         0},
    };
    for (const ProbeCase& c : cases) {
        ScreencopyChangeTracker tracker = ProbingTracker();
        const Verdict verdict = tracker.ProbeAnswered(
            {c.damage.data(), static_cast<int>(c.damage.size()), c.overflow}, 1, 1, &c.layout);
        EXPECT_EQ(verdict, c.verdict) << c.name;
        // Nothing is copied again before the whole copy comes; one is wanted only for a change.
        EXPECT_EQ(ZonesToCopy(tracker), 0u) << c.name;
        EXPECT_EQ(tracker.WholeCopyWanted(), c.copied != 0) << c.name;
        EXPECT_FALSE(tracker.CopyWithDamage()) << c.name;
        tracker.CopyAsked();
        tracker.CopyTaken(true, false, {}, c.layout);
        EXPECT_EQ(ZonesToCopy(tracker), c.copied) << c.name;
        EXPECT_FALSE(tracker.WholeCopyWanted()) << c.name;
    }
}

TEST(WlrChangeTracker, TheFirstProbeTellsHowChangesAreLearnt) {
    const struct Case {
        const char* name;
        bool damageOffered;
        std::vector<BufferRect> damage;
        bool overflow;
        Learning learns;
    } cases[] = {
        {"damage of the whole output", true, {{0, 0, 1280, 720}}, false, Learning::FromProbes},
        {"damage past the probe's pixel", true, {{0, 0, 2, 1}}, false, Learning::FromProbes},
        {"damage of the probe's pixel only", true, {{0, 0, 1, 1}}, false, Learning::FromCopies},
        {"no damage at all", true, {}, false, Learning::FromCopies},
        {"too many rectangles", true, {}, true, Learning::FromProbes},
    };
    for (const Case& c : cases) {
        ScreencopyChangeTracker tracker;
        tracker.Start(c.damageOffered);
        EXPECT_EQ(tracker.Learns(), Learning::ProbeUntried) << c.name;
        tracker.ProbeAnswered({c.damage.data(), static_cast<int>(c.damage.size()), c.overflow}, 1,
                              1, nullptr);
        EXPECT_EQ(tracker.Learns(), c.learns) << c.name;
        // Without probes every tick wants a whole copy, with damage after the first.
        if (c.learns == Learning::FromCopies) {
            EXPECT_TRUE(tracker.WholeCopyWanted()) << c.name;
            EXPECT_FALSE(tracker.CopyWithDamage()) << c.name;
            tracker.CopyAsked();
            EXPECT_TRUE(tracker.CopyWithDamage()) << c.name;
        }
    }
    ScreencopyChangeTracker withoutDamage;
    withoutDamage.Start(false);
    EXPECT_EQ(withoutDamage.Learns(), Learning::FromCopies);
}

TEST(WlrChangeTracker, ACopysOwnDamageOrANewLayoutDecidesWithoutProbes) {
    const struct Case {
        const char* name;
        bool sameLayout;
        std::vector<BufferRect> damage;
        bool overflow;
        unsigned copied;
        bool touched;
    } cases[] = {
        {"damage on zone 1", true, {{600, 400, 1, 1}}, false, 0b10, true},
        {"damage away from the zones", true, {{0, 100, 10, 10}}, false, 0, false},
        {"too many rectangles", true, {}, true, 0b11, false},
        {"a new size or turn", false, {}, false, 0b11, false},
    };
    for (const Case& c : cases) {
        ScreencopyChangeTracker tracker = ProbingTracker();
        tracker.GiveUpProbes();
        tracker.CopyAsked();
        EXPECT_EQ(tracker.CopyTaken(
                      c.sameLayout, true,
                      {c.damage.data(), static_cast<int>(c.damage.size()), c.overflow}, kNormal),
                  c.touched)
            << c.name;
        EXPECT_EQ(ZonesToCopy(tracker), c.copied) << c.name;
    }
}

// The probes give way to a busy spell after kBusyTicks of 16 ticks saw the zones change, and
// come back after kQuietCopies copies that missed the zones, or after kBusySpell copies.
TEST(WlrChangeTracker, ABusySpellStartsAfterBusyTicksAndEndsWhenQuietOrLong) {
    const struct Case {
        const char* name;
        bool copiesTouchZones;
        int copiesToEnd;
    } cases[] = {{"quiet copies", false, kQuietCopies}, {"busy copies", true, kBusySpell}};
    for (const Case& c : cases) {
        ScreencopyChangeTracker tracker = ProbingTracker();
        for (int tick = 1; tick < kBusyTicks; ++tick) {
            EXPECT_FALSE(tracker.FollowTick(true, false, false, false)) << c.name;
        }
        EXPECT_TRUE(tracker.FollowTick(true, false, false, false)) << c.name;
        EXPECT_EQ(tracker.Learns(), Learning::BusySpell) << c.name;
        EXPECT_TRUE(tracker.WholeCopyWanted()) << c.name;
        EXPECT_FALSE(tracker.CopyWithDamage()) << c.name;  // the first copy is whole
        // A tick with a copy pending counts nothing.
        tracker.FollowTick(false, true, false, true);
        for (int copy = 1; copy < c.copiesToEnd; ++copy) {
            tracker.FollowTick(false, true, c.copiesTouchZones, false);
            EXPECT_EQ(tracker.Learns(), Learning::BusySpell) << c.name << ", copy " << copy;
        }
        tracker.FollowTick(false, true, c.copiesTouchZones, false);
        EXPECT_EQ(tracker.Learns(), Learning::FromProbes) << c.name;
    }
}

TEST(WlrChangeTracker, AMovedZoneARelaidOutputAndALostCompositorCopyAgain) {
    // A zone moved is made again at its new place.
    ScreencopyChangeTracker moved = ProbingTracker();
    moved.ZoneMade(0, {101, 10, 40, 30});
    EXPECT_FALSE(moved.ZoneUnchanged(0));
    EXPECT_TRUE(moved.ZoneUnchanged(1));

    ScreencopyChangeTracker relaid = ProbingTracker();
    relaid.Relaid();
    EXPECT_TRUE(relaid.WholeCopyWanted());
    relaid.CopyAsked();
    relaid.CopyTaken(false, false, {}, kNormal);
    EXPECT_EQ(ZonesToCopy(relaid), 0b11u);

    ScreencopyChangeTracker lost = ProbingTracker();
    lost.AllDirty();
    EXPECT_EQ(ZonesToCopy(lost), 0b11u);
    // A zone made black, without a picture, is copied again at its next capture too.
    lost.ZoneCopied(0, false);
    EXPECT_EQ(ZonesToCopy(lost), 0b11u);
}

}  // namespace
}  // namespace halo::linux_layer
