/*
 * Tests for the zone editing helpers, run against a 1920x1080 screen unless a case gives its own.
 * A zone is a ZonePercent {X, Y, W, H} in whole percents of the screen, a ZoneSet holds the zones
 * by index, and a ZoneMask selects zones through ZoneBit. Pixel conversion must agree with
 * halo::LayoutZones, and pointer offsets are snapped to whole percents. Moves, resizes, key steps,
 * typed values and drags all keep zones on the screen. Hit testing maps a pixel to a zone and the
 * part of it under the pointer.
 */
#include "halozones/zone_editing.h"

#include <gtest/gtest.h>

#include <string>

#include "halovane/zone_layout.h"
#include "halozones/zone_geometry.h"

namespace halozones {

// Lets gtest print a ZonePercent as {X, Y, W, H} in failure messages; it sits in namespace
// halozones so argument-dependent lookup finds it.
void PrintTo(const ZonePercent& z, std::ostream* os) {
    *os << "{" << z.X << ", " << z.Y << ", " << z.W << ", " << z.H << "}";
}

namespace {

// Here one percent is 19.2 pixels across and 10.8 down, which the drag and hit tests' pixel
// figures rely on.
constexpr ScreenSize kScreen{1920, 1080};

TEST(ZonePixels, AreHalovanesOwnRectangles) {
    // Values around the pixel-losing multiples of 5 on 1920, above 100 and the wrapped -1.
    const std::uint16_t values[] = {0, 1, 5, 25, 33, 50, 75, 99, 100, 150, 3414, 65535};
    for (const ScreenSize screen : {ScreenSize{1920, 1080}, ScreenSize{1366, 768},
                                    ScreenSize{1600, 900}, ScreenSize{3440, 1440}}) {
        for (const std::uint16_t v : values) {
            const ZonePercent zone{v, v, v, v};
            std::array<halo::ZoneRect, halo::ZoneCount> rects{};
            // The lookup gives v for every name, so zone 0 from LayoutZones has all four fields at
            // v, the same as `zone`; both conversions must then agree, even for values past 100.
            halo::LayoutZones(
                screen.width, screen.height, [v](std::string_view) { return v; }, rects);
            const PixelRect pixels = ZonePixels(zone, screen);
            EXPECT_EQ(pixels, (PixelRect{rects[0].X, rects[0].Y, rects[0].W, rects[0].H}))
                << screen.width << "x" << screen.height << " at " << v;
        }
    }
}

// Rounding is symmetric about zero: 9/1920 is 0.47 % and gives 0, 10/1920 is 0.52 % and gives 1,
// and -9 and -10 give 0 and -1. A size of 0 yields 0.
TEST(PercentFromPixels, SnapsToTheNearestWholePercent) {
    const struct {
        int pixels;
        std::uint32_t size;
        int expected;
    } cases[] = {
        {0, 1920, 0},      {9, 1920, 0},    {10, 1920, 1}, {19, 1920, 1},
        {29, 1920, 2},     {-10, 1920, -1}, {-9, 1920, 0}, {1920, 1920, 100},
        {5000, 1920, 260}, {5, 0, 0},       {54, 1080, 5}, {-1080, 1080, -100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PercentFromPixels(c.pixels, c.size), c.expected) << c.pixels << "/" << c.size;
    }
}

// The group moves by the smallest room any selected zone has. Zone 0 (X 80, W 10) has 10 to the
// right, so dx 50 moves both by 10. Zone 1 (Y 70, H 20) has 10 below, so dy 50 moves both by 10.
TEST(MoveZones, StopsTheWholeGroupAtTheScreensEdges) {
    ZoneSet zones;
    zones[0] = {80, 10, 10, 20};
    zones[1] = {5, 70, 10, 20};
    zones[2] = {40, 40, 5, 5};  // not selected
    const ZoneMask both = ZoneBit(0) | ZoneBit(1);
    const struct {
        const char* name;
        int dx, dy;
        ZonePercent first, second;
    } cases[] = {
        {"free move", 3, -4, {83, 6, 10, 20}, {8, 66, 10, 20}},
        {"right edge stops both", 50, 0, {90, 10, 10, 20}, {15, 70, 10, 20}},
        {"left edge stops both", -50, 0, {75, 10, 10, 20}, {0, 70, 10, 20}},
        {"bottom edge stops both", 0, 50, {80, 20, 10, 20}, {5, 80, 10, 20}},
        {"top edge stops both", 0, -50, {80, 0, 10, 20}, {5, 60, 10, 20}},
    };
    for (const auto& c : cases) {
        const ZoneSet moved = MoveZones(zones, both, c.dx, c.dy);
        EXPECT_EQ(moved[0], c.first) << c.name;
        EXPECT_EQ(moved[1], c.second) << c.name;
        EXPECT_EQ(moved[2], zones[2]) << c.name;
    }
    // A zone off the screen is brought in by a move, and left alone by a move of nothing.
    ZoneSet off = zones;
    // Height 150 is cut to 100 and X pulled back so the right side stays at 100; a move of zero
    // leaves the zone as it was.
    off[3] = {95, 0, 20, 150};
    EXPECT_EQ(MoveZones(off, ZoneBit(3), 1, 0)[3], (ZonePercent{80, 0, 20, 100}));
    EXPECT_EQ(MoveZones(off, ZoneBit(3), 0, 0)[3], off[3]);
}

TEST(ResizeZone, MovesOnlyTheDraggedSidesWithinTheScreen) {
    // Each dragged side moves by its own axis only, and the opposite side stays put: Left -4 gives
    // X 6 and W 34, keeping the right side at 40. A side dragged past the other stops 1 % from it.
    const ZonePercent zone{10, 20, 30, 40};  // right side at 40, bottom at 60
    const struct {
        const char* name;
        ZonePart part;
        int dx, dy;
        ZonePercent expected;
    } cases[] = {
        {"right edge", ZonePart::Right, 5, 9, {10, 20, 35, 40}},
        {"left edge", ZonePart::Left, -4, 9, {6, 20, 34, 40}},
        {"top edge", ZonePart::Top, 9, -20, {10, 0, 30, 60}},
        {"bottom edge", ZonePart::Bottom, 9, 10, {10, 20, 30, 50}},
        {"bottom-right corner", ZonePart::BottomRight, 7, 8, {10, 20, 37, 48}},
        {"top-left corner", ZonePart::TopLeft, -3, -5, {7, 15, 33, 45}},
        {"top-right corner", ZonePart::TopRight, 1, 1, {10, 21, 31, 39}},
        {"bottom-left corner", ZonePart::BottomLeft, 1, 1, {11, 20, 29, 41}},
        {"past the right edge", ZonePart::Right, 500, 0, {10, 20, 90, 40}},
        {"past the left edge", ZonePart::Left, -500, 0, {0, 20, 40, 40}},
        {"past the bottom edge", ZonePart::BottomRight, 0, 500, {10, 20, 30, 80}},
        {"past the top edge", ZonePart::TopLeft, 0, -500, {10, 0, 30, 60}},
        {"right side over the left keeps 1 %", ZonePart::Right, -100, 0, {10, 20, 1, 40}},
        {"left side over the right keeps 1 %", ZonePart::Left, 100, 0, {39, 20, 1, 40}},
        {"top side over the bottom keeps 1 %", ZonePart::Top, 0, 100, {10, 59, 30, 1}},
        {"the body does not resize", ZonePart::Body, 5, 5, {10, 20, 30, 40}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResizeZone(zone, c.part, c.dx, c.dy), c.expected) << c.name;
    }
}

// GrowZone keeps the right edge at 100 at most (90 + 10) and will not shrink below 1. A zone at
// 100, 100 has no room, so it stays at size 0. Typed values move X or Y back so the zone still
// fits; a typed width of 0 is kept.
TEST(KeyAndTypedChanges, StayInsideTheScreen) {
    const ZonePercent zone{90, 0, 5, 10};
    EXPECT_EQ(GrowZone(zone, 1, 1), (ZonePercent{90, 0, 6, 11}));
    EXPECT_EQ(GrowZone(zone, 10, 0), (ZonePercent{90, 0, 10, 10}));  // right edge at 100
    EXPECT_EQ(GrowZone({5, 5, 1, 1}, -1, -1), (ZonePercent{5, 5, 1, 1}));
    EXPECT_EQ(GrowZone({100, 100, 0, 0}, 1, 1), (ZonePercent{100, 100, 0, 0}));
    EXPECT_EQ(WithTypedValue(zone, ZoneField::X, 99), (ZonePercent{95, 0, 5, 10}));
    EXPECT_EQ(WithTypedValue(zone, ZoneField::X, -5), (ZonePercent{0, 0, 5, 10}));
    EXPECT_EQ(WithTypedValue(zone, ZoneField::W, 50), (ZonePercent{90, 0, 10, 10}));
    EXPECT_EQ(WithTypedValue(zone, ZoneField::W, 0), (ZonePercent{90, 0, 0, 10}));
    EXPECT_EQ(WithTypedValue(zone, ZoneField::H, 100), (ZonePercent{90, 0, 5, 100}));
    EXPECT_EQ(WithTypedValue(zone, ZoneField::Y, 95), (ZonePercent{90, 90, 5, 10}));
}

// At takes the pointer's travel from the press point: 9 px is 0.47 % and snaps to 0, while 10 px
// and 6 px give 0.52 % and 0.56 %, so 1. 192 px is 10 %. At 4000 zone 5 (X 50, W 10) can move only
// 40, and zone 4 moves the same 40.
TEST(ZoneDrag, SnapsThePointersTravelToWholePercents) {
    ZoneSet zones;
    zones[4] = {10, 10, 20, 20};
    zones[5] = {50, 50, 10, 10};
    // Pressed on zone 4's body with zones 4 and 5 selected: both move.
    const ZoneDrag move(zones, ZoneBit(4) | ZoneBit(5), {4, ZonePart::Body}, kScreen, 400, 300);
    EXPECT_EQ(move.At(409, 305)[4], zones[4]);                       // under half a percent
    EXPECT_EQ(move.At(410, 306)[4], (ZonePercent{11, 11, 20, 20}));  // 19.2 and 10.8 pixels
    EXPECT_EQ(move.At(400 + 192, 300)[5], (ZonePercent{60, 50, 10, 10}));
    EXPECT_EQ(move.At(4000, 300)[5], (ZonePercent{90, 50, 10, 10}));  // stopped at the edge
    EXPECT_EQ(move.At(4000, 300)[4], (ZonePercent{50, 10, 20, 20}));  // kept its distance
    // Pressed on zone 5's bottom-right corner: only zone 5 grows.
    const ZoneDrag resize(zones, ZoneBit(4) | ZoneBit(5), {5, ZonePart::BottomRight}, kScreen, 1152,
                          594);
    // 96 px across and 54 px down are each 5 %, so zone 5 grows by 5 both ways. Zone 4 stays put
    // though it is selected, because a corner drag resizes only the pressed zone.
    const ZoneSet grown = resize.At(1152 + 96, 594 + 54);
    EXPECT_EQ(grown[5], (ZonePercent{50, 50, 15, 15}));
    EXPECT_EQ(grown[4], zones[4]);
}

// With a margin of 6, points up to 5 pixels outside a side count as that side, while 7 outside (x
// 93, y 210) hit nothing. A corner needs the point near two sides at once.
TEST(HitZone, FindsBodyEdgesAndCorners) {
    const PixelRect rect{100, 100, 200, 100};  // right at 300, bottom at 200
    const struct {
        std::int32_t x, y;
        ZonePart expected;
    } cases[] = {
        {200, 150, ZonePart::Body},        {100, 150, ZonePart::Left},
        {96, 150, ZonePart::Left},         {299, 150, ZonePart::Right},
        {305, 150, ZonePart::Right},       {200, 100, ZonePart::Top},
        {200, 205, ZonePart::Bottom},      {101, 102, ZonePart::TopLeft},
        {298, 97, ZonePart::TopRight},     {95, 204, ZonePart::BottomLeft},
        {303, 203, ZonePart::BottomRight}, {93, 150, ZonePart::None},
        {200, 210, ZonePart::None},        {400, 400, ZonePart::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HitZone(rect, c.x, c.y, 6), c.expected) << c.x << "," << c.y;
    }
    // A zone a few pixels wide keeps a body in its middle.
    EXPECT_EQ(HitZone({100, 100, 9, 9}, 104, 104, 6), ZonePart::Body);
    // On a 9-pixel zone the edge bands narrow, so x 104 is still body while x 100 is the left
    // edge.
    EXPECT_EQ(HitZone({100, 100, 9, 9}, 100, 104, 6), ZonePart::Left);
}

// Zone 0 spans x 192 to 768. With no preference the later zone wins where bodies overlap; a
// preferred mask or an edge beats a body. ZonesInBand takes its two corners in either order, as
// the 900,500 to 390,220 case shows.
TEST(HitTest, PrefersTheSelectionThenEdgesThenTheZoneOnTop) {
    ZoneSet zones;
    zones.fill({0, 0, 0, 0});
    zones[0] = {10, 10, 30, 30};  // 192..768 x 108..432 pixels
    zones[1] = {20, 20, 30, 30};  // overlaps zone 0 from 384, 216
    const auto at = [&](std::int32_t x, std::int32_t y, ZoneMask preferred) {
        return HitTest(zones, kScreen, x, y, 6, preferred);
    };
    EXPECT_EQ(at(500, 300, 0)->zone, 1u);  // both bodies: the one drawn on top
    EXPECT_EQ(at(500, 300, ZoneBit(0))->zone, 0u);
    // Zone 0's right edge inside zone 1's body: the edge wins.
    const auto edge = at(767, 300, 0);
    EXPECT_EQ(edge->zone, 0u);
    EXPECT_EQ(edge->part, ZonePart::Right);
    EXPECT_FALSE(at(1500, 900, 0).has_value());
    EXPECT_EQ(ZonesInBand(zones, kScreen, 0, 0, 200, 120), ZoneBit(0));
    EXPECT_EQ(ZonesInBand(zones, kScreen, 900, 500, 390, 220), ZoneBit(0) | ZoneBit(1));
    EXPECT_EQ(ZonesInBand(zones, kScreen, 1500, 900, 1600, 1000), 0);
    // Two zones side by side: the corner nearer the point is taken, whichever comes later.
    zones[2] = {10, 0, 27, 15};  // right side at 709 pixels
    zones[6] = {37, 0, 26, 15};  // left side at 710 pixels
    const auto leftOfSeam = at(708, 161, 0);
    EXPECT_EQ(leftOfSeam->zone, 2u);
    EXPECT_EQ(leftOfSeam->part, ZonePart::BottomRight);
    const auto rightOfSeam = at(711, 161, 0);
    EXPECT_EQ(rightOfSeam->zone, 6u);
    EXPECT_EQ(rightOfSeam->part, ZonePart::BottomLeft);
}

}  // namespace
}  // namespace halozones
