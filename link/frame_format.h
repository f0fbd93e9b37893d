#pragma once
// The bytes of a frame as the LED controller reads them: the sync byte 0xFF, then three colour
// bytes (red, green, blue) for each zone slot in slot order, slot n at bytes 3n - 2 to 3n. No
// length field, no checksum, no escaping: a colour byte may be 0xFF too.
//
// A frame is "Channels" + 1 bytes long, kept to its low byte as the controller's byte counter
// does: "Channels" = 255 gives frames of 0 bytes (nothing is written), and values past 255 wrap
// the same way. A slot is sampled when the frame carries its first byte.
//
// Used by Halovane's and Tintcheck's cores, the LED preview and the benchmarks.

#include <cstdint>

namespace halo {

inline constexpr std::uint8_t kSyncByte = 0xFF;

// The frame length for a "Channels" setting.
constexpr std::uint8_t FrameLengthFor(std::uint32_t channels) {
    return static_cast<std::uint8_t>(channels + 1);
}

// Whether a frame of `frameLength` bytes carries the first colour byte at `slotOffset` (the
// byte of slot n's red, 3n - 2).
constexpr bool CarriesSlotAt(std::uint32_t frameLength, std::uint32_t slotOffset) {
    return frameLength >= slotOffset + 1;
}

// The same for slot `slot` (1 to 14).
constexpr bool CarriesSlot(std::uint32_t frameLength, int slot) {
    return slot >= 1 && CarriesSlotAt(frameLength, static_cast<std::uint32_t>(3 * slot - 2));
}

static_assert(FrameLengthFor(42) == 43 && FrameLengthFor(255) == 0 && FrameLengthFor(300) == 45);
static_assert(CarriesSlot(43, 14) && !CarriesSlot(40, 14) && CarriesSlot(41, 14));
static_assert(CarriesSlot(2, 1) && !CarriesSlot(1, 1));

}  // namespace halo
