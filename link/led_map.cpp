/*
 * Turns a frame's per-zone colours into per-LED colours. ZonesCarried counts the zone slots the
 * frame reaches, and LedsOfZone gives each carried zone its LED count from the map. ExpandZones
 * repeats each zone's colour that many times into the output buffer and stops at kMaxLeds.
 */
#include "link/led_map.h"

#include <algorithm>

#include "link/frame_format.h"

namespace halo {

LedMap SpreadLeds(std::uint16_t total) {
    LedMap map;
    map.total = total;
    return map;
}

std::size_t TotalLeds(const LedMap& map) {
    if (map.givenPerZone) {
        std::size_t sum = 0;
        for (const std::uint16_t count : map.perZone) {
            sum += count;
        }
        // The sum is kept in size_t, so fourteen counts of up to 65535 each cannot overflow before
        // the cap applies.
        return std::min(sum, kMaxLeds);
    }
    return map.total == 0 ? kLedMapZones : std::min<std::size_t>(map.total, kMaxLeds);
}

std::size_t ZonesCarried(std::uint32_t frameLength) {
    std::size_t zones = 0;
    // Counting stops at the first slot the frame does not reach. For example, a 43-byte frame
    // carries all 14 zones and a 40-byte frame carries 13.
    while (zones < kLedMapZones && CarriesSlot(frameLength, static_cast<int>(zones) + 1)) {
        ++zones;
    }
    return zones;
}

std::uint32_t LedsOfZone(const LedMap& map, std::size_t zone, std::uint32_t frameLength) {
    const std::size_t carried = ZonesCarried(frameLength);
    if (zone >= carried) {
        return 0;
    }
    if (map.givenPerZone) {
        return map.perZone[zone];
    }
    if (map.total == 0) {
        return 1;  // no LED setting: one LED per zone, as the FTDI controller lights them
    }
    const std::uint32_t share = map.total / carried;
    // Example: a total of 20 over 14 carried zones gives a share of 1 and a remainder of 6. Zones
    // 0 to 5 get 2 LEDs each and zones 6 to 13 get 1 each, 20 in all.
    return share + (zone < map.total % carried ? 1u : 0u);
}

std::size_t ExpandZones(const std::uint8_t* frame, std::uint32_t frameLength, const LedMap& map,
                        std::uint8_t* rgb) {
    std::size_t leds = 0;
    const std::size_t carried = ZonesCarried(frameLength);
    for (std::size_t zone = 0; zone < carried; ++zone) {
        const std::uint32_t first = 3 * static_cast<std::uint32_t>(zone) + 1;
        std::array<std::uint8_t, 3> colour{};
        for (std::uint32_t channel = 0; channel < 3; ++channel) {
            // Bytes past the frame's end read as 0. For example, with a frame length of 41, zone
            // 13 takes red from byte 40, and its green and blue are 0.
            colour[channel] = first + channel < frameLength ? frame[first + channel] : 0;
        }
        const std::size_t count =
            std::min<std::size_t>(LedsOfZone(map, zone, frameLength), kMaxLeds - leds);
        for (std::size_t led = 0; led < count; ++led) {
            std::copy(colour.begin(), colour.end(), rgb + 3 * (leds + led));
        }
        leds += count;
    }
    return leds;
}

}  // namespace halo
