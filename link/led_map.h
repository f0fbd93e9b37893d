#pragma once
// Which LEDs of a strip each zone lights. A frame for the FTDI controller carries one colour per
// zone slot (link/frame_format.h); a strip has many LEDs, and the LED map says how many of them
// each zone drives, in frame order: the first zone's LEDs first, then the second zone's, and so
// on. Every LED gets its zone's colour.
//
// Only the zones a frame carries light LEDs: a zone whose slot lies past the frame drives none,
// and colour bytes of a slot the frame carries only in part are taken as 0.

#include <array>
#include <cstddef>
#include <cstdint>

namespace halo {

inline constexpr std::size_t kLedMapZones = 14;
// The most LEDs an output drives: enough for a strip round a large monitor several times over,
// and within every protocol's count field (Adalight and AWA send count - 1 in 16 bits).
inline constexpr std::size_t kMaxLeds = 4096;

struct LedMap {
    // LEDs per zone slot, in frame order.
    std::array<std::uint16_t, kLedMapZones> perZone{};
    // True when the counts are given per zone; false when `total` is spread over the zones the
    // frame carries (see LedsOfZone), or, when `total` is 0 too, each zone drives one LED.
    bool givenPerZone = false;
    std::uint16_t total = 0;
};

// The map that spreads `total` LEDs evenly over the zones a frame carries: each gets
// total / zones, and the first total % zones zones one more.
LedMap SpreadLeds(std::uint16_t total);

// The LEDs of the whole strip: the zones' counts added up, or `total`, or one per zone slot
// (kLedMapZones) when neither is given; never more than kMaxLeds.
std::size_t TotalLeds(const LedMap& map);

// The number of zones a frame of `frameLength` bytes carries (its first colour byte inside).
std::size_t ZonesCarried(std::uint32_t frameLength);

// The LEDs zone `zone` (0-based) drives in a frame of `frameLength` bytes.
std::uint32_t LedsOfZone(const LedMap& map, std::size_t zone, std::uint32_t frameLength);

// Writes red, green, blue for every LED the map gives to the zones of `frame` (the FTDI frame of
// `frameLength` bytes, sync byte first) into `rgb`, which holds kMaxLeds LEDs, and returns the
// number of LEDs written (never more than kMaxLeds).
std::size_t ExpandZones(const std::uint8_t* frame, std::uint32_t frameLength, const LedMap& map,
                        std::uint8_t* rgb);

}  // namespace halo
