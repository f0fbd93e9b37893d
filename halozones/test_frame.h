#pragma once
// The frames the zone editor sends to the LED controller, in Halovane's wire format: the sync
// byte 0xFF, then red, green, blue per zone slot (slot n at offset 3n - 2), and exactly as many
// bytes as Halovane sends for the file's "Channels" (channels + 1, reduced to its low byte).
// A zone is filled when the frame carries at least its first byte, as Halovane's tick does;
// the bytes past the 14th zone are 0.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "halozones/zone_geometry.h"

namespace halozones {

// The longest frame Halovane sends (Channels 254).
inline constexpr std::size_t kMaxFrameLength = 255;

// The colour bytes of every zone, in slot order.
using ZoneColours = std::array<std::array<std::uint8_t, 3>, kZoneCount>;

// The "light the selected zone" frame: the zones in `lit` white (255, 255, 255), every other
// zone off. Writes the frame to the start of `frame` and returns its length (0 for Channels 255
// or 65535: Halovane then writes nothing). `frame` must hold kMaxFrameLength bytes.
std::size_t BuildTestFrame(std::uint16_t channels, ZoneMask lit,
                           std::span<std::uint8_t, kMaxFrameLength> frame);

// The "Show live colours" frame: every zone's colour as Halovane would send it.
std::size_t BuildColourFrame(std::uint16_t channels, const ZoneColours& colours,
                             std::span<std::uint8_t, kMaxFrameLength> frame);

}  // namespace halozones
