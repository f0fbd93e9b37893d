/*
 * Serves each zone's capture from a bitmap that PrepareZone sizes and places and that is painted
 * lazily with the test's colour, appending each request to the shared log. Open and Close only
 * flip the open flag and log. CaptureZone requires an earlier PrepareZone for that zone. It also
 * checks each capture against the tick counters kept by BeginTick and EndTick, counting any
 * capture that falls outside a tick or repeats within one.
 */
#include "tools/fakes/fake_screen_capture.h"

#include <stdexcept>

namespace halovane {

void FakeScreenCapture::Open() {
    open = true;
    log_.push_back("get dc");
}

ScreenSize FakeScreenCapture::Size() const {
    log_.push_back("screen size");
    return size;
}

void FakeScreenCapture::PrepareZone(int zone, const halo::ZoneRect& place) {
    const std::uint16_t width = place.W;
    const std::uint16_t height = place.H;
    // The throw happens before anything changes, so a failing zone keeps any earlier bitmap and
    // its hasBitmap flag.
    if (zone == failingBitmapZone) {
        throw std::runtime_error("Out of system resources");
    }
    Bitmap& bitmap = bitmaps_[zone];
    bitmap.width = width;
    bitmap.height = height;
    bitmap.format = pixelFormat;
    const auto bytes = static_cast<std::ptrdiff_t>(halo::BytesPerPixel(pixelFormat));
    // Rows are rounded up to 4 bytes: width 5 in 3-byte pixels gives (15 + 3) / 4 * 4 = 16, while
    // 4-byte pixels are already a multiple.
    bitmap.stride = (static_cast<std::ptrdiff_t>(width) * bytes + 3) / 4 * 4;
    bitmap.pixels.assign(static_cast<std::size_t>(bitmap.stride) * height, 0);
    bitmap.painted = false;
    bitmap.x = place.X;
    bitmap.y = place.Y;
    hasBitmap[zone] = true;
    log_.push_back("bitmap " + std::to_string(zone) + " " + std::to_string(width) + "x" +
                   std::to_string(height));
}

ZoneCapture FakeScreenCapture::CaptureZone(int zone) {
    if (!hasBitmap[zone]) {
        throw std::logic_error("capture of a zone without a bitmap");
    }
    Bitmap& bitmap = bitmaps_[zone];
    // Repaint only when the test changed the zone's colour, so ticks stay cheap.
    if (!bitmap.painted || bitmap.colour != zoneColour[zone]) {
        Paint(bitmap, zoneColour[zone]);
    }
    ++captures;
    // Outside a tick means before the first BeginTick (ticks 0) or after EndTick has caught up
    // with it; a repeat is a zone already captured under the current tick number.
    if (ticks == 0 || endedTicks == ticks || capturedInTick_[zone] == ticks) {
        ++capturesOutsideATick;
    }
    capturedInTick_[zone] = ticks;
    if (logCaptures) {
        log_.push_back("capture " + std::to_string(zone) + " at " + std::to_string(bitmap.x) + "," +
                       std::to_string(bitmap.y));
    }
    return {{bitmap.pixels.data(), bitmap.stride, bitmap.width, bitmap.height, bitmap.format},
            !reportUnchanged[zone],
            !withoutPicture[zone]};
}

void FakeScreenCapture::Close() {
    open = false;
    log_.push_back("release dc");
}

void FakeScreenCapture::Paint(Bitmap& bitmap, const std::array<std::uint8_t, 3>& colour) {
    const std::size_t bytes = halo::BytesPerPixel(bitmap.format);
    for (std::uint16_t row = 0; row < bitmap.height; ++row) {
        std::uint8_t* pixel = bitmap.pixels.data() + row * bitmap.stride;
        for (std::uint16_t column = 0; column < bitmap.width; ++column, pixel += bytes) {
            // Rgbx32 stores red first; the other formats store blue first, as the colour array is
            // red, green, blue.
            const bool redFirst = bitmap.format == halo::PixelFormat::Rgbx32;
            pixel[0] = colour[redFirst ? 0 : 2];
            pixel[1] = colour[1];
            pixel[2] = colour[redFirst ? 2 : 0];
            if (bytes == 4) {
                // The unused fourth byte gets values that vary by pixel, e.g. 0xFF - 37 = 218 at
                // column 1, row 0, so a reduction that read it would drift from the solid colour.
                pixel[3] = static_cast<std::uint8_t>(0xFF - 37 * column - 11 * row);
            }
        }
    }
    bitmap.colour = colour;
    bitmap.painted = true;
}

}  // namespace halovane
