/*
 * Builds and fills the pixel buffers of zone images. CheckZoneRequest rejects a closed source, a
 * zone number out of range or an empty size before any memory is taken. MakeZonePixels allocates a
 * zeroed buffer of kBytesPerPixel bytes per pixel. PrepareZoneForCore runs a creation step and
 * turns its failure into one user-facing error. CopyClippedRect copies a rectangle out of a source
 * picture, swapping red and blue if asked and zeroing whatever lies off the picture.
 */
#include "platform/linux/screen/zone_image.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

#include "common/trace_events.h"
#include "platform/linux/screen/format_text.h"

namespace halo::linux_layer {

// A std::exception from make is logged to stderr with the 1-based zone number and replaced by the
// ZonePictureFailureText error. Any other exception passes through unchanged. The trace event is
// emitted only after make succeeds.
void PrepareZoneForCore(int zone, std::uint16_t width, std::uint16_t height,
                        const std::function<void()>& make) {
    try {
        make();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "halovane: zone %d: %s\n", zone + 1, error.what());
        throw std::runtime_error(halovane::ZonePictureFailureText(zone, width, height));
    }
    halo::TraceCaptureBitmap(zone, width, height);
}

void CheckZoneRequest(bool open, const char* notOpen, int zone, std::uint16_t width,
                      std::uint16_t height, bool borderLines) {
    if (!open) {
        throw std::runtime_error(
            FormatText("Cannot create the capture image of zone %d: %s", zone + 1, notOpen));
    }
    // With border lines the zone is checked as a picture number, otherwise as a zone number;
    // either way the message shows it 1-based.
    const bool numbered = borderLines ? IsPictureNumber(zone) : IsZoneNumber(zone);
    if (!numbered || width == 0 || height == 0) {
        throw std::runtime_error(FormatText(
            "Cannot create a capture image of %u x %u pixels for zone %d: zones are numbered 1 "
            "to %d and need at least one pixel.",
            static_cast<unsigned>(width), static_cast<unsigned>(height), zone + 1,
            static_cast<int>(halo::ZoneCount)));
    }
}

std::unique_ptr<std::uint8_t[]> MakeZonePixels(int zone, std::uint16_t width,
                                               std::uint16_t height) {
    // The trailing () zero-fills the buffer. Nothrow turns an allocation failure into a null
    // pointer, which becomes the formatted error below.
    std::unique_ptr<std::uint8_t[]> pixels(
        new (std::nothrow) std::uint8_t[kBytesPerPixel * width * std::size_t{height}]());
    if (!pixels) {
        throw std::runtime_error(
            FormatText("Cannot create a capture image of %u x %u pixels for zone %d: not enough "
                       "memory.",
                       static_cast<unsigned>(width), static_cast<unsigned>(height), zone + 1));
    }
    return pixels;
}

namespace {

// The pixel word with its first and third byte in memory swapped.
constexpr std::uint32_t SwapRedBlue(std::uint32_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        // Example: the word 0xAABBCCDD has bytes DD CC BB AA in memory and becomes 0xAADDCCBB,
        // whose bytes are BB CC DD AA.
        return (word & 0xFF00FF00u) | (word >> 16 & 0xFFu) | (word & 0xFFu) << 16;
    } else {
        return (word & 0x00FF00FFu) | (word >> 16 & 0xFF00u) | (word & 0xFF00u) << 16;
    }
}

// A row of `pixels` pixels with red and blue swapped, a whole pixel word at a time, in blocks of
// a fixed size that the compiler turns into a few vector masks and shifts (also at -O2, where
// only such straight-line code is vectorised), then the rest word by word. The rows must not
// overlap.
void CopySwapped(std::uint8_t* __restrict out, const std::uint8_t* __restrict in,
                 std::uint32_t pixels) {
    constexpr std::uint32_t kBlock = 8;
    std::uint32_t i = 0;
    // Example: 21 pixels go as two blocks of 8 here, then 5 single words in the loop below.
    for (; i + kBlock <= pixels; i += kBlock) {
        std::uint32_t words[kBlock];
        std::memcpy(words, in + kBytesPerPixel * i, sizeof words);
        for (std::uint32_t& word : words) {
            word = SwapRedBlue(word);
        }
        std::memcpy(out + kBytesPerPixel * i, words, sizeof words);
    }
    for (; i < pixels; ++i) {
        std::uint32_t word;
        std::memcpy(&word, in + kBytesPerPixel * i, sizeof word);
        word = SwapRedBlue(word);
        std::memcpy(out + kBytesPerPixel * i, &word, sizeof word);
    }
}

}  // namespace

void CopyClippedRect(const SourcePicture& picture, std::uint32_t x, std::uint32_t y, RedBlue order,
                     std::uint8_t* target, std::size_t targetStride, std::uint16_t width,
                     std::uint16_t height) {
    // The part of the rectangle that lies on the picture.
    std::uint32_t shownWidth = 0;
    std::uint32_t shownHeight = 0;
    // Example: a picture 100 wide, x = 90 and width 30 give shownWidth 10, and the other 20 pixels
    // of each row are zeroed. A null picture, or an x or y past its edge, leaves the whole
    // rectangle zeroed.
    if (picture.rows != nullptr && x < picture.width && y < picture.height) {
        shownWidth = std::min<std::uint32_t>(width, picture.width - x);
        shownHeight = std::min<std::uint32_t>(height, picture.height - y);
    }
    const std::size_t row = kBytesPerPixel * width;
    const std::size_t shownBytes = kBytesPerPixel * shownWidth;
    for (std::size_t r = height; r-- > 0;) {
        std::uint8_t* out = target + r * targetStride;
        // Rows below the picture's bottom edge are zeroed in full.
        if (r >= shownHeight) {
            std::memset(out, 0, row);
            continue;
        }
        const std::uint8_t* in =
            picture.rows + static_cast<std::ptrdiff_t>(y + r) * picture.stride + kBytesPerPixel * x;
        // Memmove lets a row move within the same buffer, and a row already in place is not
        // copied.
        if (order == RedBlue::Swap) {
            CopySwapped(out, in, shownWidth);
        } else if (out != in) {
            std::memmove(out, in, shownBytes);
        }
        // This zeroes the part of the row past the picture's right edge; it writes nothing when
        // the whole row is shown.
        std::memset(out + shownBytes, 0, row - shownBytes);
    }
}

void ZoneImage::Make(int zone, std::uint16_t newWidth, std::uint16_t newHeight) {
    *this = ZoneImage{};
    pixels = MakeZonePixels(zone, newWidth, newHeight);
    width = newWidth;
    height = newHeight;
}

}  // namespace halo::linux_layer
