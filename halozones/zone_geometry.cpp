/*
 * Converts zone percentages to pixel rectangles through halo::ScreenFactor and
 * halo::ScaledPercent, reads and writes single fields, and builds settings keys. HitTest runs
 * HitZone over each zone's pixel rectangle and ranks the candidates, using OutlineDistance to
 * choose between adjacent edges. ZonesInBand tests each rectangle for overlap with the rubber
 * band. PercentFromPixels and ClampedIntoScreen provide the snapping and clamping that the editing
 * functions build on.
 */
#include "halozones/zone_geometry.h"

#include <algorithm>
#include <cstdlib>

namespace halozones {

std::uint16_t FieldValue(const ZonePercent& zone, ZoneField field) {
    switch (field) {
        case ZoneField::X:
            return zone.X;
        case ZoneField::Y:
            return zone.Y;
        case ZoneField::W:
            return zone.W;
        case ZoneField::H:
            return zone.H;
    }
    // Reached only for a value outside the four enumerators.
    return 0;
}

void SetFieldValue(ZonePercent& zone, ZoneField field, std::uint16_t value) {
    switch (field) {
        case ZoneField::X:
            zone.X = value;
            break;
        case ZoneField::Y:
            zone.Y = value;
            break;
        case ZoneField::W:
            zone.W = value;
            break;
        case ZoneField::H:
            zone.H = value;
            break;
    }
}

std::string ZoneKey(std::size_t zone, ZoneField field) {
    // zone must be below kZoneCount, because it indexes the table directly. The field's enumerator
    // value picks the suffix in the order X, Y, W, H.
    std::string key(halo::ZoneTable[zone].Stem);
    key += halo::ZoneKeySuffixes[static_cast<std::size_t>(field)];
    return key;
}

PixelRect ZonePixels(const ZonePercent& zone, ScreenSize screen) {
    const double widthFactor = halo::ScreenFactor(screen.width);
    const double heightFactor = halo::ScreenFactor(screen.height);
    return {halo::ScaledPercent(zone.X, widthFactor), halo::ScaledPercent(zone.Y, heightFactor),
            halo::ScaledPercent(zone.W, widthFactor), halo::ScaledPercent(zone.H, heightFactor)};
}

int PercentFromPixels(int pixels, std::uint32_t screenSize) {
    if (screenSize == 0) {
        return 0;
    }
    // long long keeps pixels * 100 from overflowing. For -15 pixels on a 1000-pixel side, (3000 +
    // 1000) / 2000 = 2, so 1.5 % rounds to -2.
    const long long scaled = static_cast<long long>(std::abs(pixels)) * 100;
    const long long size = screenSize;
    const int percent = static_cast<int>((2 * scaled + size) / (2 * size));
    return pixels < 0 ? -percent : percent;
}

ZonePercent ClampedIntoScreen(const ZonePercent& zone) {
    ZonePercent out = zone;
    // W and H are clamped first so that 100 - W and 100 - H cannot go negative below. An X read as
    // 65535 with W 10 becomes 90.
    out.W = std::min(out.W, kFullPercent);
    out.H = std::min(out.H, kFullPercent);
    out.X = std::min<std::uint16_t>(out.X, kFullPercent - out.W);
    out.Y = std::min<std::uint16_t>(out.Y, kFullPercent - out.H);
    return out;
}

bool MovesLeft(ZonePart part) {
    return part == ZonePart::Left || part == ZonePart::TopLeft || part == ZonePart::BottomLeft;
}
bool MovesRight(ZonePart part) {
    return part == ZonePart::Right || part == ZonePart::TopRight || part == ZonePart::BottomRight;
}
bool MovesTop(ZonePart part) {
    return part == ZonePart::Top || part == ZonePart::TopLeft || part == ZonePart::TopRight;
}
bool MovesBottom(ZonePart part) {
    return part == ZonePart::Bottom || part == ZonePart::BottomLeft ||
           part == ZonePart::BottomRight;
}

namespace {

// How close to each of a side's two ends a coordinate lies: -1 near the low side, 1 near the
// high side, 0 in between. `grab` is how far from a side still counts as on it.
int NearSide(std::int32_t value, std::int32_t low, std::int32_t high, std::int32_t grab) {
    const bool nearLow = std::abs(value - low) <= grab;
    const bool nearHigh = std::abs(value - high) <= grab;
    if (nearLow && nearHigh) {  // a tiny zone: the nearer side wins
        // On a tie between the two sides, the low side wins.
        return std::abs(value - low) <= std::abs(value - high) ? -1 : 1;
    }
    return nearLow ? -1 : nearHigh ? 1 : 0;
}

// Indexed as [row + 1][column + 1], with NearSide's results -1, 0 and 1.
constexpr ZonePart kParts[3][3] = {
    {ZonePart::TopLeft, ZonePart::Top, ZonePart::TopRight},
    {ZonePart::Left, ZonePart::Body, ZonePart::Right},
    {ZonePart::BottomLeft, ZonePart::Bottom, ZonePart::BottomRight},
};

bool IsEdge(ZonePart part) {
    return part != ZonePart::None && part != ZonePart::Body;
}

// How far (x, y) lies from the rectangle's outline, inside or outside it.
std::int32_t OutlineDistance(const PixelRect& rect, std::int32_t x, std::int32_t y) {
    const std::int32_t right = rect.X + rect.W;
    const std::int32_t bottom = rect.Y + rect.H;
    // Outside the rectangle, the result is the larger of the two axis gaps. Inside, it is the
    // distance to the nearest side.
    const std::int32_t outX = std::max({rect.X - x, x - right, 0});
    const std::int32_t outY = std::max({rect.Y - y, y - bottom, 0});
    if (outX > 0 || outY > 0) {
        return std::max(outX, outY);
    }
    return std::min({x - rect.X, right - x, y - rect.Y, bottom - y});
}

}  // namespace

ZonePart HitZone(const PixelRect& rect, std::int32_t x, std::int32_t y, std::int32_t tolerance) {
    const std::int32_t right = rect.X + rect.W;
    const std::int32_t bottom = rect.Y + rect.H;
    // This quick rejection uses the full tolerance on all four sides before any grab distance is
    // worked out.
    if (x < rect.X - tolerance || x > right + tolerance || y < rect.Y - tolerance ||
        y > bottom + tolerance) {
        return ZonePart::None;
    }
    // A small zone keeps its middle third for moving: the grab distance shrinks with it.
    const std::int32_t grabX = std::min(tolerance, rect.W / 3);
    const std::int32_t grabY = std::min(tolerance, rect.H / 3);
    // A negative width or height would give a negative grab. max keeps it at 0, so only the exact
    // side coordinate counts.
    const int column = NearSide(x, rect.X, right, std::max(grabX, 0));
    const int row = NearSide(y, rect.Y, bottom, std::max(grabY, 0));
    // The right and bottom coordinates are excluded, as in a half-open span.
    const bool inside = x >= rect.X && x < right && y >= rect.Y && y < bottom;
    if (column == 0 && row == 0) {
        return inside ? ZonePart::Body : ZonePart::None;
    }
    // Outside the rectangle only the band of the tolerance along a side counts, and only
    // where the side itself is.
    const bool alongX = x >= rect.X - grabX && x <= right + grabX;
    const bool alongY = y >= rect.Y - grabY && y <= bottom + grabY;
    if (!alongX || !alongY) {
        return ZonePart::None;
    }
    return kParts[row + 1][column + 1];
}

std::optional<ZoneHit> HitTest(const ZoneSet& zones, ScreenSize screen, std::int32_t x,
                               std::int32_t y, std::int32_t tolerance, ZoneMask preferred) {
    std::optional<ZoneHit> best;
    // bestRank starts at -1, so the first zone that is hit is always taken.
    int bestRank = -1;
    std::int32_t bestDistance = 0;
    for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
        const PixelRect rect = ZonePixels(zones[zone], screen);
        const ZonePart part = HitZone(rect, x, y, tolerance);
        if (part == ZonePart::None) {
            continue;
        }
        // Preferred zones first, then edges over bodies, then the edge nearer the point (two
        // zones side by side); a later zone wins a tie.
        const int rank = ((preferred & ZoneBit(zone)) != 0 ? 2 : 0) + (IsEdge(part) ? 1 : 0);
        const std::int32_t distance = IsEdge(part) ? OutlineDistance(rect, x, y) : 0;
        // The <= lets a later zone win a tie. Bodies all have distance 0, so among bodies of equal
        // rank the last zone wins.
        if (rank > bestRank || (rank == bestRank && distance <= bestDistance)) {
            bestRank = rank;
            bestDistance = distance;
            best = ZoneHit{zone, part};
        }
    }
    return best;
}

ZoneMask ZonesInBand(const ZoneSet& zones, ScreenSize screen, std::int32_t x0, std::int32_t y0,
                     std::int32_t x1, std::int32_t y1) {
    // The corners are normalised, so a band dragged up or left works the same as one dragged down
    // or right.
    const std::int32_t left = std::min(x0, x1);
    const std::int32_t right = std::max(x0, x1);
    const std::int32_t top = std::min(y0, y1);
    const std::int32_t bottom = std::max(y0, y1);
    ZoneMask mask = 0;
    for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
        const PixelRect rect = ZonePixels(zones[zone], screen);
        // Touching counts, because the comparisons include equality. A zone with zero width or
        // height never joins.
        if (rect.W > 0 && rect.H > 0 && rect.X <= right && rect.X + rect.W >= left &&
            rect.Y <= bottom && rect.Y + rect.H >= top) {
            mask = static_cast<ZoneMask>(mask | ZoneBit(zone));
        }
    }
    return mask;
}

}  // namespace halozones
