#pragma once
// DDP (Distributed Display Protocol, UDP port 4048): a frame of LEDs goes out as packets of at
// most 480 LEDs, each a 10-byte header and its RGB bytes.
//
// Header: byte 0 the flags (version 1 in the top two bits, 0x40; the push flag 0x01 only on the
// frame's last packet, which tells the receiver to show what it has), byte 1 the sequence number
// (1 to 15 in the low four bits), byte 2 the data type (RGB, 8 bits a channel: 0x0B), byte 3 the
// destination (1, the receiver's display), bytes 4-7 the byte offset of the packet's data in
// the frame and bytes 8-9 the data's length, both big-endian.

#include <array>
#include <cstddef>
#include <cstdint>

namespace halo {

inline constexpr std::uint16_t kDdpPort = 4048;
inline constexpr std::size_t kDdpHeaderSize = 10;
inline constexpr std::size_t kDdpLedsPerPacket = 480;
inline constexpr std::size_t kDdpPacketCapacity = kDdpHeaderSize + 3 * kDdpLedsPerPacket;

// The number of packets a frame of `leds` LEDs takes (1 for an empty frame: the push alone).
std::size_t DdpPacketCount(std::size_t leds);

// The sequence number after `sequence`: 1 to 15, then 1 again.
std::uint8_t NextDdpSequence(std::uint8_t sequence);

// Writes packet `index` of the frame `rgb` (`leds` LEDs) with sequence number `sequence` into
// `packet` and returns its size in bytes.
std::size_t WriteDdpPacket(const std::uint8_t* rgb, std::size_t leds, std::size_t index,
                           std::uint8_t sequence,
                           std::array<std::uint8_t, kDdpPacketCapacity>& packet);

}  // namespace halo
