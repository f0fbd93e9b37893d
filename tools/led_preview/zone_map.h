#pragma once
// Where each of the 14 zones sits around the screen, read from the same config.txt as
// Halovane reads: its rectangle in percent and in pixels, the screen edge whose LEDs show it,
// and which part of that edge it covers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "halovane/zone_layout.h"
#include "link/frame_format.h"

namespace halo::preview {

enum class Edge { Right, Left, Top, Bottom };

struct ZoneSpot {
    std::string_view stem;  // the zone's key stem, e.g. "Right1"
    std::uint8_t slot = 0;  // 1 to 14: its place in the frame
    // The rectangle as configured, in percent of the screen's width (x, w) and height (y, h).
    std::uint16_t x = 0, y = 0, w = 0, h = 0;
    ZoneRect pixels{};  // the rectangle Halovane samples, in screen pixels
    Edge edge = Edge::Right;
    // The part of the edge the zone covers, 0 to 1: top to bottom on the left and right
    // edges, left to right on the top and bottom edges.
    double from = 0.0, to = 0.0;
};

struct ZoneMap {
    std::array<ZoneSpot, ZoneCount> zones;  // in slot order: zones[n - 1] is slot n
    std::uint32_t screenWidth = 0, screenHeight = 0;
    // Bytes per frame as Halovane sends them: halo::FrameLengthFor("Channels").
    std::uint8_t frameLength = 43;
    // Why the settings could not be used (the zones are then spread evenly along the edges
    // their names give, and frames are taken as 43 bytes); empty when they were.
    std::string problem;

    // Colour bytes after the sync byte: 0 when frames are 0 or 1 bytes long.
    std::size_t ColourBytes() const { return frameLength == 0 ? 0 : frameLength - 1u; }
    // True when a frame carries the first byte of the zone in `slot`.
    bool Sent(std::uint8_t slot) const { return halo::CarriesSlot(frameLength, slot); }
};

// The edge a stem names ("Right2" -> Right).
Edge StemEdge(std::string_view stem);
// The edge nearest to the zone's centre, measured in pixels on a screen of the given size; a
// tie goes to the edge the zone's name gives.
Edge NearestEdge(const ZoneSpot& zone, std::uint32_t screenWidth, std::uint32_t screenHeight);

// The zones laid out from the percentages `lookup` gives for the zone keys, as Halovane lays
// them out; `lookup` may throw, which is passed on.
ZoneMap MakeZoneMap(std::uint32_t screenWidth, std::uint32_t screenHeight,
                    const std::function<std::uint16_t(std::string_view key)>& lookup);

// The zones from the settings file `path`. When the file cannot be read or one of its values
// is not a number, `problem` says why and the zones are spread evenly along their edges.
ZoneMap LoadZoneMap(const char* path, std::uint32_t screenWidth, std::uint32_t screenHeight);

}  // namespace halo::preview
