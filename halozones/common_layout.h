#pragma once
// The common layouts: zones of equal depth along the four screen edges, made from a count per
// side, with an optional gap in the middle of the bottom edge (for a monitor stand).
//
// Which zone goes where follows the settings file's own layout, so the frame order is the
// file's: the side's zones take their stems in order (Right, Right1, Right2, Right3; Left ...
// Left3; Top ... Top2; Bottom ... Bottom2), counted
//   - on the right edge from the bottom up,
//   - on the left edge from the top down,
//   - on the top edge from the left,
//   - on the bottom edge from the right.
// The left and right zones span the whole height; the top and bottom zones span the width
// between them (from the depth on a side that has zones, from the edge on one that has none).
// A span is cut into whole percents; when it does not divide evenly the outer zones are one
// percent wider (80 % in three gives 27, 26, 27). Zones a side does not use are set to
// 0, 0, 0, 0: a zone without width or height is sent as black.
//
// With a bottom gap of G percent the bottom edge loses the G percent centred on the screen's
// middle (from 50 - G / 2, rounded down, to that plus G); the part right of the gap takes the
// first half of the bottom zones, rounded up, the left part the rest.

#include <optional>

#include "halozones/zone_geometry.h"

namespace halozones {

inline constexpr int kMaxSideZones = 4;     // right and left
inline constexpr int kMaxEdgeZones = 3;     // top and bottom
inline constexpr int kMaxLayoutDepth = 50;  // a deeper zone would cross the screen's middle

// Where the strip's first LED is, for a layout whose places follow the strip.
enum class StripStart { BySide, BottomRight, TopRight, TopLeft, BottomLeft };

struct CommonLayout {
    int right = 4;
    int left = 4;
    int top = 3;
    int bottom = 3;
    int depth = 10;     // percent of the width (left, right) or height (top, bottom)
    int bottomGap = 0;  // percent of the width; 0 for none
    // BySide: the places as the sample config.txt has them (above). Otherwise the places follow
    // a strip that starts at that corner and runs round the screen clockwise (as seen on the
    // screen) or counter-clockwise: place 1 is the zone at the corner, place 2 the next along
    // the strip, and so on (the LED map then lights them in that order); places past the last
    // zone are 0, 0, 0, 0.
    StripStart start = StripStart::BySide;
    bool clockwise = true;
};

// The 14 zones of the layout, or nullopt when it cannot be made: a count out of range, a
// depth outside 1..kMaxLayoutDepth, a negative gap, or a zone that would be less than 1 %
// long.
std::optional<ZoneSet> MakeCommonLayout(const CommonLayout& layout);
// The same by side (`start` not looked at).
std::optional<ZoneSet> MakeBySideLayout(const CommonLayout& layout);

// The value of "Channels" that sends every zone with pixels: 3 per slot up to the last zone
// whose width and height are not 0.
int ChannelsForZones(const ZoneSet& zones);

}  // namespace halozones
