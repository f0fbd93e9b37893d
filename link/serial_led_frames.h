#pragma once
// The frames of the two serial LED protocols, sent whole with one write:
//   Adalight: "Ada", the LED count minus one (high byte, low byte), those two bytes XOR 0x55,
//     then red, green, blue per LED. 115200 baud unless the controller text gives another rate.
//   AWA: "Awa", the same three count bytes, RGB per LED, then three check bytes over the RGB
//     bytes: fletcher1 = sum of the bytes mod 255; fletcher2 = sum of the running fletcher1 mod
//     255; fletcherExt = sum of (byte XOR its position) mod 255, the position counted in 8 bits
//     from 0, and sent as 0xAA when it comes out as 0x41 (an 'A', which starts a frame).
//     2,000,000 baud unless given.
// A frame of 0 LEDs is not sent (the count field cannot say 0).

#include <cstddef>
#include <cstdint>

#include "link/led_map.h"

namespace halo {

inline constexpr std::uint32_t kAdalightBaud = 115200;
inline constexpr std::uint32_t kAwaBaud = 2000000;
inline constexpr std::size_t kSerialHeaderSize = 6;
inline constexpr std::size_t kAwaCheckSize = 3;
inline constexpr std::size_t kSerialFrameCapacity =
    kSerialHeaderSize + 3 * kMaxLeds + kAwaCheckSize;

// Writes the Adalight frame of `leds` LEDs (at most kMaxLeds) into `frame` (kSerialFrameCapacity
// bytes) and returns its size; 0 for no LEDs.
std::size_t WriteAdalightFrame(const std::uint8_t* rgb, std::size_t leds, std::uint8_t* frame);

// The same for an AWA frame.
std::size_t WriteAwaFrame(const std::uint8_t* rgb, std::size_t leds, std::uint8_t* frame);

}  // namespace halo
