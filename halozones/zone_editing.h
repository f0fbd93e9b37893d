#pragma once
// The zone editor's changes to zones, as pure functions of whole percents: moving a group of
// zones, resizing one zone from an edge or corner, the arrow keys' steps, typed values. Every
// result stays inside the screen: no side passes 0 or 100 %, and a zone moved or resized by
// the pointer or the keys is at least 1 % wide and high.

#include <cstdint>

#include "halozones/zone_geometry.h"

namespace halozones {

// The smallest width and height a drag or a key leaves a zone with. Typed values may be 0
// (a zone 0 wide or high is sent as black).
inline constexpr std::uint16_t kMinDragSize = 1;

// Moves every zone in `selection` by (dx, dy) percent, together: the step is first cut so
// that no selected zone would leave the screen (each zone is brought inside the screen
// first), so the group keeps its shape against an edge. Zones not selected are untouched.
ZoneSet MoveZones(const ZoneSet& zones, ZoneMask selection, int dx, int dy);

// Resizes one zone by dragging `part` (an edge or corner; Body moves it instead) by (dx, dy)
// percent: each side that the part moves follows the pointer, clamped to the screen (0..100)
// and so that the zone keeps kMinDragSize; the opposite sides stay where they are.
ZonePercent ResizeZone(const ZonePercent& zone, ZonePart part, int dx, int dy);

// Shift+arrow: grows (positive) or shrinks the width by dw and the height by dh percent,
// keeping X and Y, within the screen and at least kMinDragSize.
ZonePercent GrowZone(const ZonePercent& zone, int dw, int dh);

// A typed value for one field, taken into 0..100 (W and H) or 0..100 - size (X and Y); a W or H
// that would pass the screen's edge at the zone's X or Y is cut to reach the edge exactly.
ZonePercent WithTypedValue(const ZonePercent& zone, ZoneField field, int value);

// One drag of the pointer, from the press to the release. Every position is worked out from
// the zones as they were at the press and the pointer's total travel snapped to whole
// percents, so sub-percent moves neither pile up nor get lost.
class ZoneDrag {
  public:
    // `hit` is what the press landed on; a Body press moves every zone of `selection` (which
    // should contain hit.zone), an edge or corner resizes hit.zone alone.
    ZoneDrag(const ZoneSet& zonesAtPress, ZoneMask selection, ZoneHit hit, ScreenSize screen,
             std::int32_t pressX, std::int32_t pressY);

    // The zones with the pointer at (x, y) in screen pixels.
    ZoneSet At(std::int32_t x, std::int32_t y) const;

    ZonePart Part() const { return hit_.part; }

  private:
    ZoneSet start_;
    ZoneMask selection_;
    ZoneHit hit_;
    ScreenSize screen_;
    std::int32_t pressX_, pressY_;
};

}  // namespace halozones
