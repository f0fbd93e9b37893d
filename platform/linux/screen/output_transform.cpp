#include "platform/linux/screen/output_transform.h"

#include <algorithm>
#include <cstring>

namespace halo::linux_layer {

namespace {

constexpr std::ptrdiff_t kBytesPerPixel = 4;

bool IsQuarterTurn(OutputTransform transform) {
    return (static_cast<std::uint32_t>(transform) & 1U) != 0;
}

// Where seen pixel (sx, sy) lies in the buffer's memory: origin + sx * stepX + sy * stepY bytes
// from the first stored byte.
struct Walk {
    std::ptrdiff_t origin = 0;
    std::ptrdiff_t stepX = 0;
    std::ptrdiff_t stepY = 0;
};

// The buffer is the seen picture mirrored around its vertical axis (the flipped transforms),
// then turned counter-clockwise by the transform's angle. On a headless sway 1.7 (wlroots 0.15,
// pixman renderer) the screen copy of an output is that buffer with y_invert not set: with
// transform 90 (wl_output 90, which sway's own "transform 270" sets) the picture's top-left
// corner is the buffer's bottom-left one; with flipped-180 the buffer is the picture upside down,
// left still left. sway's "transform 90" sets wl_output 270: the picture's top-left corner is
// then the buffer's top-right one.
Walk WalkOf(const DeliveredBuffer& buffer, OutputTransform transform) {
    // Buffer column bx = cx + ux * sx + vx * sy, buffer row by = cy + uy * sx + vy * sy.
    const std::ptrdiff_t lastX = static_cast<std::ptrdiff_t>(buffer.width) - 1;
    const std::ptrdiff_t lastY = static_cast<std::ptrdiff_t>(buffer.height) - 1;
    std::ptrdiff_t cx = 0, ux = 1, vx = 0, cy = 0, uy = 0, vy = 1;
    switch (transform) {
        case OutputTransform::Normal:
            break;
        case OutputTransform::Rotated90:  // picture's top edge on the buffer's left edge
            cx = 0, ux = 0, vx = 1, cy = lastY, uy = -1, vy = 0;
            break;
        case OutputTransform::Rotated180:
            cx = lastX, ux = -1, vx = 0, cy = lastY, uy = 0, vy = -1;
            break;
        case OutputTransform::Rotated270:  // picture's top edge on the buffer's right edge
            cx = lastX, ux = 0, vx = -1, cy = 0, uy = 1, vy = 0;
            break;
        case OutputTransform::Flipped:
            cx = lastX, ux = -1, vx = 0, cy = 0, uy = 0, vy = 1;
            break;
        case OutputTransform::Flipped90:  // the picture transposed
            cx = 0, ux = 0, vx = 1, cy = 0, uy = 1, vy = 0;
            break;
        case OutputTransform::Flipped180:  // the picture upside down
            cx = 0, ux = 1, vx = 0, cy = lastY, uy = 0, vy = -1;
            break;
        case OutputTransform::Flipped270:
            cx = lastX, ux = 0, vx = -1, cy = lastY, uy = -1, vy = 0;
            break;
    }
    if (buffer.yInvert) {  // stored row = last row - buffer row
        cy = lastY - cy, uy = -uy, vy = -vy;
    }
    const std::ptrdiff_t stride = buffer.stride;
    return {kBytesPerPixel * cx + stride * cy, kBytesPerPixel * ux + stride * uy,
            kBytesPerPixel * vx + stride * vy};
}

}  // namespace

OutputTransform OutputTransformFromWayland(std::int32_t value) {
    return value >= 0 && value <= 7 ? static_cast<OutputTransform>(value) : OutputTransform::Normal;
}

SeenSize SeenPictureSize(std::uint32_t width, std::uint32_t height, OutputTransform transform) {
    return IsQuarterTurn(transform) ? SeenSize{height, width} : SeenSize{width, height};
}

void CopySeenRectangle(const DeliveredBuffer& buffer, OutputTransform transform, bool swapRedBlue,
                       std::int32_t x, std::int32_t y, const ZoneTarget& zone) {
    const std::size_t zoneStride = static_cast<std::size_t>(kBytesPerPixel) * zone.width;
    const SeenSize seen = SeenPictureSize(buffer.width, buffer.height, transform);
    // The zone's columns that fall on the picture: [first, first + shown) of the zone.
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + zone.width, seen.width);
    if (buffer.pixels == nullptr || right <= left) {
        std::memset(zone.pixels, 0, zoneStride * zone.height);
        return;
    }
    const std::size_t first = static_cast<std::size_t>(left - x);
    const std::size_t shown = static_cast<std::size_t>(right - left);
    const Walk walk = WalkOf(buffer, transform);
    for (std::size_t row = 0; row < zone.height; ++row) {
        std::uint8_t* target = zone.pixels + row * zoneStride;
        const std::int64_t seenRow = std::int64_t{y} + static_cast<std::int64_t>(row);
        if (seenRow < 0 || seenRow >= seen.height) {
            std::memset(target, 0, zoneStride);
            continue;
        }
        std::memset(target, 0, static_cast<std::size_t>(kBytesPerPixel) * first);
        std::uint8_t* out = target + kBytesPerPixel * first;
        std::ptrdiff_t at = walk.origin + walk.stepX * static_cast<std::ptrdiff_t>(left) +
                            walk.stepY * static_cast<std::ptrdiff_t>(seenRow);
        if (walk.stepX == kBytesPerPixel && !swapRedBlue) {
            // Seen rows run along stored rows (normal, flipped-180): one copy per row.
            std::memcpy(out, buffer.pixels + at, static_cast<std::size_t>(kBytesPerPixel) * shown);
        } else {
            for (std::size_t i = 0; i < shown; ++i, at += walk.stepX, out += kBytesPerPixel) {
                const std::uint8_t* pixel = buffer.pixels + at;
                out[0] = pixel[swapRedBlue ? 2 : 0];
                out[1] = pixel[1];
                out[2] = pixel[swapRedBlue ? 0 : 2];
                out[3] = pixel[3];
            }
        }
        const std::size_t done = first + shown;
        std::memset(target + kBytesPerPixel * done, 0,
                    static_cast<std::size_t>(kBytesPerPixel) * (zone.width - done));
    }
}

}  // namespace halo::linux_layer
