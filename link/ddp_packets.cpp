/*
 * Builds DDP packets. DdpPacketCount says how many 480-LED packets a frame needs. WriteDdpPacket
 * fills one packet's header and copies its slice of the RGB bytes into the caller's array.
 * NextDdpSequence steps the number the caller keeps between frames. The caller writes indexes 0 to
 * DdpPacketCount - 1, and only the last gets the push flag.
 */
#include "link/ddp_packets.h"

#include <algorithm>

namespace halo {

namespace {

constexpr std::uint8_t kVersion1 = 0x40;
constexpr std::uint8_t kPush = 0x01;
constexpr std::uint8_t kRgb8 = 0x0B;  // type RGB (1 << 3), 8 bits a channel (3)
constexpr std::uint8_t kDisplay = 1;
constexpr std::uint8_t kLastSequence = 15;

}  // namespace

std::size_t DdpPacketCount(std::size_t leds) {
    // For example, 1000 LEDs give (1000 + 479) / 480 = 3 packets; 0 LEDs still give 1.
    return std::max<std::size_t>(1, (leds + kDdpLedsPerPacket - 1) / kDdpLedsPerPacket);
}

std::uint8_t NextDdpSequence(std::uint8_t sequence) {
    // Any value from 15 up wraps to 1, and 0 steps to 1, so 0 is never produced.
    return sequence >= kLastSequence ? 1 : static_cast<std::uint8_t>(sequence + 1);
}

std::size_t WriteDdpPacket(const std::uint8_t* rgb, std::size_t leds, std::size_t index,
                           std::uint8_t sequence,
                           std::array<std::uint8_t, kDdpPacketCapacity>& packet) {
    // Clamping gives an index past the end a zero length instead of reading beyond the frame. For
    // example, 1000 LEDs at index 2 give firstLed 960, count 40, offset 2880, length 120, and the
    // push flag.
    const std::size_t firstLed = std::min(index * kDdpLedsPerPacket, leds);
    const std::size_t count = std::min(kDdpLedsPerPacket, leds - firstLed);
    const auto offset = static_cast<std::uint32_t>(3 * firstLed);
    const auto length = static_cast<std::uint16_t>(3 * count);
    const bool last = index + 1 >= DdpPacketCount(leds);
    packet[0] = static_cast<std::uint8_t>(kVersion1 | (last ? kPush : 0));
    // Only the low four bits carry the sequence.
    packet[1] = static_cast<std::uint8_t>(sequence & 0x0F);
    packet[2] = kRgb8;
    packet[3] = kDisplay;
    packet[4] = static_cast<std::uint8_t>(offset >> 24);
    packet[5] = static_cast<std::uint8_t>(offset >> 16);
    packet[6] = static_cast<std::uint8_t>(offset >> 8);
    packet[7] = static_cast<std::uint8_t>(offset);
    packet[8] = static_cast<std::uint8_t>(length >> 8);
    packet[9] = static_cast<std::uint8_t>(length);
    std::copy_n(rgb + offset, length, packet.begin() + kDdpHeaderSize);
    return kDdpHeaderSize + length;
}

}  // namespace halo
