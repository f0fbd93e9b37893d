#include "platform/linux/screen/zone_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

#include "common/trace_events.h"
#include "platform/linux/screen/format_text.h"

namespace halo::linux_layer {

void PrepareZoneForCore(int zone, std::uint16_t width, std::uint16_t height,
                        const std::function<void()>& make) {
    try {
        make();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "halovane: zone %d: %s\n", zone + 1, error.what());
        throw std::runtime_error(halovane::CaptureBitmapFailureText(zone, width, height));
    }
    halo::TraceCaptureBitmap(zone, width, height);
}

void CheckZoneRequest(bool open, const char* notOpen, int zone, std::uint16_t width,
                      std::uint16_t height) {
    if (!open) {
        throw std::runtime_error(
            FormatText("Cannot create the capture image of zone %d: %s", zone + 1, notOpen));
    }
    if (!IsZoneNumber(zone) || width == 0 || height == 0) {
        throw std::runtime_error(FormatText(
            "Cannot create a capture image of %u x %u pixels for zone %d: zones are numbered 1 "
            "to %d and need at least one pixel.",
            static_cast<unsigned>(width), static_cast<unsigned>(height), zone + 1,
            static_cast<int>(halo::ZoneCount)));
    }
}

std::unique_ptr<std::uint8_t[]> MakeZonePixels(int zone, std::uint16_t width,
                                               std::uint16_t height) {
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

void CopySwapped(std::uint8_t* out, const std::uint8_t* in, std::uint32_t pixels) {
    for (std::uint32_t i = 0; i < pixels; ++i, in += kBytesPerPixel, out += kBytesPerPixel) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = in[3];
    }
}

}  // namespace

void CopyClippedRect(const SourcePicture& picture, std::uint32_t x, std::uint32_t y, RedBlue order,
                     std::uint8_t* target, std::size_t targetStride, std::uint16_t width,
                     std::uint16_t height) {
    // The part of the rectangle that lies on the picture.
    std::uint32_t shownWidth = 0;
    std::uint32_t shownHeight = 0;
    if (picture.rows != nullptr && x < picture.width && y < picture.height) {
        shownWidth = std::min<std::uint32_t>(width, picture.width - x);
        shownHeight = std::min<std::uint32_t>(height, picture.height - y);
    }
    const std::size_t row = kBytesPerPixel * width;
    const std::size_t shownBytes = kBytesPerPixel * shownWidth;
    for (std::size_t r = height; r-- > 0;) {
        std::uint8_t* out = target + r * targetStride;
        if (r >= shownHeight) {
            std::memset(out, 0, row);
            continue;
        }
        const std::uint8_t* in =
            picture.rows + static_cast<std::ptrdiff_t>(y + r) * picture.stride + kBytesPerPixel * x;
        if (order == RedBlue::Swap) {
            CopySwapped(out, in, shownWidth);
        } else if (out != in) {
            std::memmove(out, in, shownBytes);
        }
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
