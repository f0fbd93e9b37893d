/*
 * Builds the byte frames of the two serial LED protocols in a buffer the caller supplies. Both
 * writers share WriteHeader for the magic word and count bytes. When the LED count is 0 or above
 * kMaxLeds they return 0 and write no payload, so a caller can test for 0 and skip sending.
 */
#include "link/serial_led_frames.h"

#include <algorithm>

namespace halo {

namespace {

// The magic word and the count bytes; returns the header size, 0 for no LEDs.
std::size_t WriteHeader(char second, std::size_t leds, std::uint8_t* frame) {
    if (leds == 0 || leds > kMaxLeds) {
        return 0;
    }
    // The count goes out minus one, high byte first, then a check byte: 300 LEDs give last = 299 =
    // 0x012B, so the bytes are 0x01, 0x2B and 0x01 ^ 0x2B ^ 0x55 = 0x7F.
    const auto last = static_cast<std::uint16_t>(leds - 1);
    const auto high = static_cast<std::uint8_t>(last >> 8);
    const auto low = static_cast<std::uint8_t>(last);
    frame[0] = 'A';
    frame[1] = static_cast<std::uint8_t>(second);
    frame[2] = 'a';
    frame[3] = high;
    frame[4] = low;
    frame[5] = static_cast<std::uint8_t>(high ^ low ^ 0x55);
    return kSerialHeaderSize;
}

}  // namespace

std::size_t WriteAdalightFrame(const std::uint8_t* rgb, std::size_t leds, std::uint8_t* frame) {
    if (WriteHeader('d', leds, frame) == 0) {
        return 0;
    }
    std::copy_n(rgb, 3 * leds, frame + kSerialHeaderSize);
    return kSerialHeaderSize + 3 * leds;
}

std::size_t WriteAwaFrame(const std::uint8_t* rgb, std::size_t leds, std::uint8_t* frame) {
    if (WriteHeader('w', leds, frame) == 0) {
        return 0;
    }
    std::uint32_t fletcher1 = 0;
    std::uint32_t fletcher2 = 0;
    std::uint32_t fletcherExt = 0;
    std::uint8_t position = 0;  // wraps every 256 bytes, as the receiver counts it
    std::uint8_t* data = frame + kSerialHeaderSize;
    // For one LED of 10, 20, 30: fletcher1 runs 10, 30, 60; fletcher2 runs 10, 40, 100;
    // fletcherExt adds 10^0 = 10, 20^1 = 21 and 30^2 = 28 to reach 59. The check bytes are
    // therefore 60, 100, 59.
    for (std::size_t i = 0; i < 3 * leds; ++i) {
        const std::uint8_t byte = rgb[i];
        data[i] = byte;
        fletcherExt = (fletcherExt + static_cast<std::uint8_t>(byte ^ position++)) % 255;
        fletcher1 = (fletcher1 + byte) % 255;
        fletcher2 = (fletcher2 + fletcher1) % 255;
    }
    std::uint8_t* check = data + 3 * leds;
    check[0] = static_cast<std::uint8_t>(fletcher1);
    check[1] = static_cast<std::uint8_t>(fletcher2);
    check[2] = fletcherExt == 0x41 ? 0xAA : static_cast<std::uint8_t>(fletcherExt);
    return kSerialHeaderSize + 3 * leds + kAwaCheckSize;
}

}  // namespace halo
