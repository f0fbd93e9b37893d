/*
 * Turns zones plus a pointer or key delta into new zones, with no side effects. MoveZones and
 * ResizeZone first bring their input inside the screen with ClampedIntoScreen and then cut the
 * step to fit. GrowZone and WithTypedValue clamp sizes and positions against the same 0..100
 * range. ZoneDrag keeps the zones as they were at the press, so each At call works from the press
 * rather than from the previous position. A Body press goes to MoveZones for the whole selection,
 * while an edge or corner press goes to ResizeZone for the hit zone only.
 */
#include "halozones/zone_editing.h"

#include <algorithm>

namespace halozones {

namespace {

constexpr int kFull = kFullPercent;

// The step along one axis that keeps a side spanning [start, start + size) inside 0..100.
int AllowedStep(int step, int start, int size) {
    // For example, start 90, size 5 and step 10 clamp to the range -90..5 and give 5, so the side
    // ends exactly at 100.
    return std::clamp(step, -start, kFull - size - start);
}

}  // namespace

ZoneSet MoveZones(const ZoneSet& zones, ZoneMask selection, int dx, int dy) {
    if (dx == 0 && dy == 0) {
        return zones;  // a press without travel changes nothing, not even a zone off the screen
    }
    ZoneSet out = zones;
    // The step starts as the full request, and each selected zone can only narrow it. For zones at
    // X 10 W 10 and X 80 W 15 with dx 10, the step stays 10 and then becomes 5.
    int stepX = dx;
    int stepY = dy;
    for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
        if ((selection & ZoneBit(zone)) == 0) {
            continue;
        }
        // The clamped copy is the one that gets moved, so a zone that was off the screen snaps
        // inside even when the step is cut to 0.
        out[zone] = ClampedIntoScreen(zones[zone]);
        stepX = AllowedStep(stepX, out[zone].X, out[zone].W);
        stepY = AllowedStep(stepY, out[zone].Y, out[zone].H);
    }
    // A second pass is needed because the step is final only after every selected zone has
    // narrowed it. Moving zones inside the first loop would shift earlier zones further than later
    // ones.
    for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
        if ((selection & ZoneBit(zone)) != 0) {
            // Every allowed range contains 0, so the ranges overlap, and the final step keeps X
            // within 0..100 - W for each selected zone; the cast cannot wrap.
            out[zone].X = static_cast<std::uint16_t>(out[zone].X + stepX);
            out[zone].Y = static_cast<std::uint16_t>(out[zone].Y + stepY);
        }
    }
    return out;
}

ZonePercent ResizeZone(const ZonePercent& zone, ZonePart part, int dx, int dy) {
    if (dx == 0 && dy == 0) {
        return zone;
    }
    const ZonePercent start = ClampedIntoScreen(zone);
    int left = start.X;
    int top = start.Y;
    int right = start.X + start.W;
    int bottom = start.Y + start.H;
    const int minSize = kMinDragSize;
    // A zone already smaller than the minimum keeps its size while its other side moves.
    if (MovesLeft(part)) {
        // Left 20 and right 50 dragged by the Left edge with dx 40 give 60, which is clamped to
        // 0..49, so the width becomes 1.
        left = std::clamp(left + dx, 0, std::max(right - minSize, 0));
    }
    if (MovesRight(part)) {
        // The min with kFull keeps the lower bound from passing the upper one, as std::clamp
        // requires. A zone at X 100 with W 0 keeps right at 100.
        right = std::clamp(right + dx, std::min(left + minSize, kFull), kFull);
    }
    if (MovesTop(part)) {
        top = std::clamp(top + dy, 0, std::max(bottom - minSize, 0));
    }
    if (MovesBottom(part)) {
        bottom = std::clamp(bottom + dy, std::min(top + minSize, kFull), kFull);
    }
    return {static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(top),
            static_cast<std::uint16_t>(right - left), static_cast<std::uint16_t>(bottom - top)};
}

ZonePercent GrowZone(const ZonePercent& zone, int dw, int dh) {
    ZonePercent out = ClampedIntoScreen(zone);
    const int minSize = kMinDragSize;
    out.W = static_cast<std::uint16_t>(
        std::clamp(out.W + dw, std::min<int>(minSize, kFull - out.X), kFull - out.X));
    out.H = static_cast<std::uint16_t>(
        std::clamp(out.H + dh, std::min<int>(minSize, kFull - out.Y), kFull - out.Y));
    return out;
}

ZonePercent WithTypedValue(const ZonePercent& zone, ZoneField field, int value) {
    ZonePercent out = ClampedIntoScreen(zone);
    const int clamped = std::clamp(value, 0, kFull);
    switch (field) {
        case ZoneField::X:
            // With W 30, a typed X of 90 becomes 70.
            out.X = static_cast<std::uint16_t>(std::min(clamped, kFull - out.W));
            break;
        case ZoneField::Y:
            out.Y = static_cast<std::uint16_t>(std::min(clamped, kFull - out.H));
            break;
        case ZoneField::W:
            out.W = static_cast<std::uint16_t>(std::min(clamped, kFull - out.X));
            break;
        case ZoneField::H:
            out.H = static_cast<std::uint16_t>(std::min(clamped, kFull - out.Y));
            break;
    }
    return out;
}

// hit.zone is ORed into the selection, so the pressed zone moves with a Body drag even when it was
// not selected.
ZoneDrag::ZoneDrag(const ZoneSet& zonesAtPress, ZoneMask selection, ZoneHit hit, ScreenSize screen,
                   std::int32_t pressX, std::int32_t pressY)
    : start_(zonesAtPress),
      selection_(selection | ZoneBit(hit.zone)),
      hit_(hit),
      screen_(screen),
      pressX_(pressX),
      pressY_(pressY) {}

ZoneSet ZoneDrag::At(std::int32_t x, std::int32_t y) const {
    // The total travel since the press is converted each time, so the same pointer position always
    // yields the same zones.
    const int dx = PercentFromPixels(x - pressX_, screen_.width);
    const int dy = PercentFromPixels(y - pressY_, screen_.height);
    if (hit_.part == ZonePart::Body) {
        return MoveZones(start_, selection_, dx, dy);
    }
    ZoneSet out = start_;
    // A press on None leaves every zone as it was at the press.
    if (hit_.part != ZonePart::None) {
        out[hit_.zone] = ResizeZone(start_[hit_.zone], hit_.part, dx, dy);
    }
    return out;
}

}  // namespace halozones
