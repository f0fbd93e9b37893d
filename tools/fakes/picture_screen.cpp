#include "tools/fakes/picture_screen.h"

#include <algorithm>
#include <cstring>

namespace halovane {

PictureScreen::PictureScreen(std::uint32_t width, std::uint32_t height)
    : width_(width), height_(height), shown_(std::size_t{width} * height, 0) {}

void PictureScreen::PrepareZone(int zone, const halo::ZoneRect& place) {
    Zone& entry = zones_[static_cast<std::size_t>(zone)];
    entry = Zone{};
    entry.pixels.assign(std::size_t{4} * place.W * place.H, 0);
    entry.width = place.W;
    entry.height = place.H;
    entry.x = place.X;
    entry.y = place.Y;
}

ZoneCapture PictureScreen::CaptureZone(int zone) {
    Zone& entry = zones_[static_cast<std::size_t>(zone)];
    const std::uint32_t x = entry.x;
    const std::uint32_t y = entry.y;
    if (read_.empty()) {
        read_ = shown_;  // a capture before any tick reads what is shown
    }
    std::vector<std::uint8_t> now(entry.pixels.size(), 0);
    for (std::uint32_t row = 0; row < entry.height; ++row) {
        for (std::uint32_t column = 0; column < entry.width; ++column) {
            const std::uint32_t sx = x + column;
            const std::uint32_t sy = y + row;
            const std::uint32_t rgb = sx < width_ && sy < height_ ? read_[sy * width_ + sx] : 0;
            std::uint8_t* pixel = now.data() + 4 * (row * entry.width + column);
            pixel[0] = static_cast<std::uint8_t>(rgb);
            pixel[1] = static_cast<std::uint8_t>(rgb >> 8);
            pixel[2] = static_cast<std::uint8_t>(rgb >> 16);
        }
    }
    const bool same = entry.read && now == entry.pixels;
    entry.pixels = std::move(now);
    entry.read = true;
    return {{entry.pixels.data(), static_cast<std::ptrdiff_t>(4 * entry.width), entry.width,
             entry.height, halo::PixelFormat::Bgrx32},
            !same};
}

}  // namespace halovane
