#pragma once
// The zone editor's geometry: the 14 zones as the whole percentages config.txt holds, their
// pixel rectangles on a screen (through Halovane's own conversion, so a zone is drawn exactly
// where Halovane samples it), clamping into the screen, and hit testing of a point against a
// zone's body, edges and corners.
//
// Zones are indexed in slot order everywhere in the editor: index i is frame slot i + 1 and
// its key stem is halo::ZoneTable[i].Stem ("Right", "Left", ... "Left3").

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "halovane/screen_capture.h"
#include "halovane/zone_layout.h"

namespace halozones {

inline constexpr std::size_t kZoneCount = halo::ZoneCount;

// The largest whole percentage the editor places: the screen's right or bottom edge.
inline constexpr std::uint16_t kFullPercent = 100;

// One zone as config.txt holds it: X and W in percent of the screen width, Y and H in percent
// of its height, (X, Y) being the top-left corner. The values are Halovane's 16-bit readings
// (a value above 100, or -1 read as 65535, is kept as it is until the user changes the zone).
struct ZonePercent {
    std::uint16_t X = 1, Y = 1, W = 1, H = 1;
    bool operator==(const ZonePercent&) const = default;
};

// The four values of a zone, in the order of their keys (_X, _Y, _W, _H).
enum class ZoneField : std::uint8_t { X, Y, W, H };
inline constexpr std::array<ZoneField, 4> kZoneFields = {ZoneField::X, ZoneField::Y, ZoneField::W,
                                                         ZoneField::H};

std::uint16_t FieldValue(const ZonePercent& zone, ZoneField field);
void SetFieldValue(ZonePercent& zone, ZoneField field, std::uint16_t value);

// All 14 zones, in slot order.
using ZoneSet = std::array<ZonePercent, kZoneCount>;

// A zone's settings key: its stem and the field's suffix, e.g. "Bottom1_W".
std::string ZoneKey(std::size_t zone, ZoneField field);

// Which zones are picked: bit i is zone i (slot i + 1).
using ZoneMask = std::uint16_t;
inline constexpr ZoneMask ZoneBit(std::size_t zone) {
    return static_cast<ZoneMask>(1u << zone);
}
inline constexpr ZoneMask kAllZones = static_cast<ZoneMask>((1u << kZoneCount) - 1);

// The screen's size in pixels, as Halovane's screen sources give it.
using ScreenSize = halovane::ScreenSize;

// A rectangle in screen pixels; X and Y may be negative or W and H reach past the screen only
// for zones whose percentages do (Halovane clamps nothing either).
struct PixelRect {
    std::int32_t X = 0, Y = 0, W = 0, H = 0;
    bool operator==(const PixelRect&) const = default;
};

// The zone's pixel rectangle on `screen`: exactly the ZoneRect that halo::LayoutZones gives
// Halovane for these percentages (the same factor and product rounding, the same truncation
// and 16-bit wrap).
PixelRect ZonePixels(const ZonePercent& zone, ScreenSize screen);

// A pointer movement of `pixels` along a screen side of `screenSize` pixels, as whole percents:
// rounded to the nearest percent (halves away from zero). 0 for an empty screen. This is the
// editor's snapping: a dragged zone always lands on whole percents.
int PercentFromPixels(int pixels, std::uint32_t screenSize);

// The zone brought inside the screen with its size kept where it can be: W and H at most 100,
// then X at most 100 - W and Y at most 100 - H. A zone already inside is returned unchanged.
ZonePercent ClampedIntoScreen(const ZonePercent& zone);

// What part of a zone a point is on. Edges and corners are for resizing, the body for moving.
enum class ZonePart : std::uint8_t {
    None,
    Body,
    Left,
    Right,
    Top,
    Bottom,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// Whether a part moves the zone's left, right, top or bottom side when dragged.
bool MovesLeft(ZonePart part);
bool MovesRight(ZonePart part);
bool MovesTop(ZonePart part);
bool MovesBottom(ZonePart part);

struct ZoneHit {
    std::size_t zone = 0;
    ZonePart part = ZonePart::None;
};

// The part of one zone under the point (x, y), in screen pixels: a corner when the point lies
// within `tolerance` pixels of two sides near their meeting point, an edge when within
// `tolerance` of one side (inside or outside the rectangle) along its length, the body when
// inside, None otherwise. A zone narrower or lower than 3 * tolerance keeps its middle third
// as body so it can still be moved.
ZonePart HitZone(const PixelRect& rect, std::int32_t x, std::int32_t y, std::int32_t tolerance);

// The zone and part under (x, y) among all zones. Zones in `preferred` (the selection) are
// tried first; then an edge or corner of any zone wins over a body, and of two edges the one
// nearer the point (zones side by side); among equals the zone drawn last (the higher slot,
// drawn on top) wins. nullopt when the point misses every zone.
std::optional<ZoneHit> HitTest(const ZoneSet& zones, ScreenSize screen, std::int32_t x,
                               std::int32_t y, std::int32_t tolerance, ZoneMask preferred);

// The zones whose pixel rectangles touch the rectangle spanned by two corner points (the
// rubber band), in either order. A zone without pixels (width or height 0) is never in it.
ZoneMask ZonesInBand(const ZoneSet& zones, ScreenSize screen, std::int32_t x0, std::int32_t y0,
                     std::int32_t x1, std::int32_t y1);

}  // namespace halozones
