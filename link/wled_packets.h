#pragma once
// WLED's UDP realtime protocol (port 21324) in its DNRGB form: each packet is the protocol
// number 4, a timeout byte (seconds the receiver stays in realtime mode after the last packet:
// 2), the index of the packet's first LED (high byte, low byte), then RGB for up to 489 LEDs.

#include <array>
#include <cstddef>
#include <cstdint>

namespace halo {

inline constexpr std::uint16_t kWledPort = 21324;
inline constexpr std::size_t kWledHeaderSize = 4;
inline constexpr std::size_t kWledLedsPerPacket = 489;
inline constexpr std::size_t kWledPacketCapacity = kWledHeaderSize + 3 * kWledLedsPerPacket;
inline constexpr std::uint8_t kWledTimeoutSeconds = 2;

// The number of packets a frame of `leds` LEDs takes (none for an empty frame).
std::size_t WledPacketCount(std::size_t leds);

// Writes packet `index` of the frame `rgb` (`leds` LEDs) into `packet` and returns its size.
std::size_t WriteWledPacket(const std::uint8_t* rgb, std::size_t leds, std::size_t index,
                            std::array<std::uint8_t, kWledPacketCapacity>& packet);

}  // namespace halo
