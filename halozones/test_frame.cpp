/*
 * Builds controller frames in a caller's 255-byte buffer. BuildTestFrame turns a zone mask into
 * white or off colours and passes them to BuildColourFrame, which writes the sync byte and each
 * sent zone's colour at its slot offset.
 */
#include "halozones/test_frame.h"

#include <algorithm>

#include "halozones/zone_settings.h"

namespace halozones {

namespace {

constexpr std::uint8_t kSyncByte = 0xFF;
constexpr std::array<std::uint8_t, 3> kWhite = {255, 255, 255};
constexpr std::array<std::uint8_t, 3> kOff = {0, 0, 0};

}  // namespace

std::size_t BuildColourFrame(std::uint16_t channels, const ZoneColours& colours,
                             std::span<std::uint8_t, kMaxFrameLength> frame) {
    const std::size_t length = FrameLengthFor(channels);
    // The whole buffer is zeroed, not just `length` bytes, so every byte after the last filled
    // zone is 0.
    std::fill(frame.begin(), frame.end(), std::uint8_t{0});
    frame[0] = kSyncByte;
    for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
        // Zones this Channels value does not reach keep their zero bytes.
        if (ZoneIsSent(channels, zone)) {
            const std::size_t offset = halo::ZoneTable[zone].SlotOffset;
            std::copy(colours[zone].begin(), colours[zone].end(), frame.begin() + offset);
        }
    }
    return length;
}

std::size_t BuildTestFrame(std::uint16_t channels, ZoneMask lit,
                           std::span<std::uint8_t, kMaxFrameLength> frame) {
    ZoneColours colours{};
    for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
        colours[zone] = (lit & ZoneBit(zone)) != 0 ? kWhite : kOff;
    }
    return BuildColourFrame(channels, colours, frame);
}

}  // namespace halozones
