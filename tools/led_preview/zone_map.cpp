#include "tools/led_preview/zone_map.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "halovane/config_error.h"
#include "halovane/config_file.h"
#include "halovane/line_table.h"
#include "halovane/settings_parser.h"

namespace halo::preview {

namespace {

double Clamp01(double value) {
    return std::clamp(value, 0.0, 1.0);
}

void PlaceOnEdge(ZoneSpot& zone, std::uint32_t screenWidth, std::uint32_t screenHeight) {
    zone.edge = NearestEdge(zone, screenWidth, screenHeight);
    const bool vertical = zone.edge == Edge::Left || zone.edge == Edge::Right;
    const double start = vertical ? zone.y : zone.x;
    const double size = vertical ? zone.h : zone.w;
    zone.from = Clamp01(start / 100.0);
    zone.to = Clamp01((start + size) / 100.0);
}

// A map of the given screen with every zone's stem and slot, and nothing placed yet.
ZoneMap NamedZones(std::uint32_t screenWidth, std::uint32_t screenHeight) {
    ZoneMap map;
    map.screenWidth = screenWidth;
    map.screenHeight = screenHeight;
    for (std::size_t i = 0; i < ZoneCount; ++i) {
        map.zones[i].stem = ZoneTable[i].Stem;
        map.zones[i].slot = ZoneTable[i].Slot;
    }
    return map;
}

// The percentage in `map` that a zone key names ("Top1_W": the w of zone Top1), or null for
// any other key.
std::uint16_t* PercentField(ZoneMap& map, std::string_view key) {
    for (std::size_t field = 0; field < ZoneKeySuffixes.size(); ++field) {
        if (!key.ends_with(ZoneKeySuffixes[field])) {
            continue;
        }
        const std::string_view stem = key.substr(0, key.size() - ZoneKeySuffixes[field].size());
        for (ZoneSpot& zone : map.zones) {
            if (zone.stem == stem) {
                const std::array<std::uint16_t*, 4> fields = {&zone.x, &zone.y, &zone.w, &zone.h};
                return fields[field];
            }
        }
    }
    return nullptr;
}

// Used when the settings cannot be read: the zones of each edge, in the order of their
// numbers, share it evenly (top to bottom, left to right).
ZoneMap EvenZoneMap(std::uint32_t screenWidth, std::uint32_t screenHeight) {
    ZoneMap map = NamedZones(screenWidth, screenHeight);
    std::array<int, 4> perEdge{};
    for (const ZoneInfo& info : ZoneTable) {
        ++perEdge[static_cast<std::size_t>(StemEdge(info.Stem))];
    }
    std::array<int, 4> placed{};
    for (std::size_t i = 0; i < ZoneCount; ++i) {
        ZoneSpot& zone = map.zones[i];
        zone.edge = StemEdge(zone.stem);
        const auto edge = static_cast<std::size_t>(zone.edge);
        zone.from = static_cast<double>(placed[edge]) / perEdge[edge];
        zone.to = static_cast<double>(placed[edge] + 1) / perEdge[edge];
        ++placed[edge];
    }
    return map;
}

}  // namespace

Edge StemEdge(std::string_view stem) {
    if (stem.starts_with("Left")) {
        return Edge::Left;
    }
    if (stem.starts_with("Top")) {
        return Edge::Top;
    }
    if (stem.starts_with("Bottom")) {
        return Edge::Bottom;
    }
    return Edge::Right;
}

Edge NearestEdge(const ZoneSpot& zone, std::uint32_t screenWidth, std::uint32_t screenHeight) {
    const double width = screenWidth;
    const double height = screenHeight;
    const double centreX = (zone.x + zone.w / 2.0) / 100.0 * width;
    const double centreY = (zone.y + zone.h / 2.0) / 100.0 * height;
    // How far the centre lies inside each edge; negative beyond it (a zone past the screen's
    // right edge is nearest to that edge).
    const std::array<double, 4> distance = {
        width - centreX,   // Right
        centreX,           // Left
        centreY,           // Top
        height - centreY,  // Bottom
    };
    const Edge named = StemEdge(zone.stem);
    Edge best = named;
    for (std::size_t edge = 0; edge < distance.size(); ++edge) {
        if (distance[edge] < distance[static_cast<std::size_t>(best)]) {
            best = static_cast<Edge>(edge);
        }
    }
    return best;
}

ZoneMap MakeZoneMap(std::uint32_t screenWidth, std::uint32_t screenHeight,
                    const std::function<std::uint16_t(std::string_view key)>& lookup) {
    ZoneMap map = NamedZones(screenWidth, screenHeight);
    map.frameLength = halo::FrameLengthFor(lookup("Channels"));
    // Halovane's own layout gives the pixel rectangles; the percentages are kept as it reads
    // them, so that the outline can show them whatever the screen size.
    std::array<ZoneRect, ZoneCount> pixels{};
    LayoutZones(
        screenWidth, screenHeight,
        [&map, &lookup](std::string_view key) {
            const std::uint16_t value = lookup(key);
            if (std::uint16_t* percent = PercentField(map, key)) {
                *percent = value;
            }
            return value;
        },
        pixels);
    for (std::size_t i = 0; i < ZoneCount; ++i) {
        ZoneSpot& zone = map.zones[i];
        zone.pixels = pixels[i];
        PlaceOnEdge(zone, screenWidth, screenHeight);
    }
    return map;
}

ZoneMap LoadZoneMap(const char* path, std::uint32_t screenWidth, std::uint32_t screenHeight) {
    LineTable table;
    try {
        LoadConfigFile(path, table);
        return MakeZoneMap(screenWidth, screenHeight,
                           [&table](std::string_view key) { return LookupKey(table, key); });
    } catch (const std::exception& error) {
        ZoneMap map = EvenZoneMap(screenWidth, screenHeight);
        map.problem = std::string(path) + ": " + error.what();
        return map;
    }
}

}  // namespace halo::preview
