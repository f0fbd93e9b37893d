/*
 * Builds and checks the per-zone capture images. CheckZoneRequest turns away a request when the
 * source is not open or when the zone or size is out of range. MakeZonePixels allocates a zeroed
 * buffer of kZoneBytesPerPixel bytes per pixel, and ZoneImage::Make empties the image before
 * filling it from that buffer. PrepareZoneForCore runs a caller's maker and turns any
 * std::exception into a runtime_error carrying the core's failure text, tracing the capture only
 * when it succeeds. Zones are numbered from 0 in the code and from 1 in every message.
 */
#include "platform/linux/common/zone_image.h"

#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>

#include "common/trace_events.h"
#include "platform/linux/common/format_text.h"

namespace halo::linux_layer {

void PrepareZoneForCore(int zone, std::uint16_t width, std::uint16_t height,
                        const std::function<void()>& make) {
    try {
        make();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "halovane: zone %d: %s\n", zone + 1, error.what());
        // The maker's own reason only reaches standard error; the caller gets the text built from
        // zone, width and height.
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
    // A zero width or height is refused here, so MakeZonePixels is never asked for an empty
    // buffer.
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
        new (std::nothrow) std::uint8_t[kZoneBytesPerPixel * width * std::size_t{height}]());
    if (!pixels) {
        throw std::runtime_error(
            FormatText("Cannot create a capture image of %u x %u pixels for zone %d: not enough "
                       "memory.",
                       static_cast<unsigned>(width), static_cast<unsigned>(height), zone + 1));
    }
    return pixels;
}

void ZoneImage::Make(int zone, std::uint16_t newWidth, std::uint16_t newHeight) {
    *this = ZoneImage{};
    pixels = MakeZonePixels(zone, newWidth, newHeight);
    width = newWidth;
    height = newHeight;
}

}  // namespace halo::linux_layer
