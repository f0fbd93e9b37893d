/*
 * Splits a frame of RGB bytes into WLED DNRGB packets, each a 4-byte header followed by up to 489
 * LEDs.
 */
#include "link/wled_packets.h"

#include <algorithm>

namespace halo {

namespace {

constexpr std::uint8_t kDnrgb = 4;

}  // namespace

std::size_t WledPacketCount(std::size_t leds) {
    // Rounds up: 490 LEDs take 2 packets, and 0 LEDs take none.
    return (leds + kWledLedsPerPacket - 1) / kWledLedsPerPacket;
}

std::size_t WriteWledPacket(const std::uint8_t* rgb, std::size_t leds, std::size_t index,
                            std::array<std::uint8_t, kWledPacketCapacity>& packet) {
    // The start is clamped to `leds`, so an index past the last packet gives a header-only packet;
    // with 1000 LEDs, packet 2 starts at 978 and carries 22.
    const std::size_t firstLed = std::min(index * kWledLedsPerPacket, leds);
    const std::size_t count = std::min(kWledLedsPerPacket, leds - firstLed);
    packet[0] = kDnrgb;
    packet[1] = kWledTimeoutSeconds;
    packet[2] = static_cast<std::uint8_t>(firstLed >> 8);
    packet[3] = static_cast<std::uint8_t>(firstLed);
    std::copy_n(rgb + 3 * firstLed, 3 * count, packet.begin() + kWledHeaderSize);
    return kWledHeaderSize + 3 * count;
}

}  // namespace halo
