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
//
// Where seen pixel (sx, sy) lies in the buffer, in the buffer's own coordinates (before any
// y_invert of its stored rows): column cx + ux * sx + vx * sy, row cy + uy * sx + vy * sy.
struct Mapping {
    std::ptrdiff_t cx = 0, ux = 1, vx = 0, cy = 0, uy = 0, vy = 1;
};

Mapping MappingOf(std::uint32_t width, std::uint32_t height, OutputTransform transform) {
    const std::ptrdiff_t lastX = static_cast<std::ptrdiff_t>(width) - 1;
    const std::ptrdiff_t lastY = static_cast<std::ptrdiff_t>(height) - 1;
    switch (transform) {
        case OutputTransform::Normal:
            break;
        case OutputTransform::Rotated90:  // picture's top edge on the buffer's left edge
            return {0, 0, 1, lastY, -1, 0};
        case OutputTransform::Rotated180:
            return {lastX, -1, 0, lastY, 0, -1};
        case OutputTransform::Rotated270:  // picture's top edge on the buffer's right edge
            return {lastX, 0, -1, 0, 1, 0};
        case OutputTransform::Flipped:
            return {lastX, -1, 0, 0, 0, 1};
        case OutputTransform::Flipped90:  // the picture transposed
            return {0, 0, 1, 0, 1, 0};
        case OutputTransform::Flipped180:  // the picture upside down
            return {0, 1, 0, lastY, 0, -1};
        case OutputTransform::Flipped270:
            return {lastX, 0, -1, lastY, -1, 0};
    }
    return {};
}

Walk WalkOf(const DeliveredBuffer& buffer, OutputTransform transform) {
    Mapping m = MappingOf(buffer.width, buffer.height, transform);
    if (buffer.yInvert) {  // stored row = last row - buffer row
        m.cy = static_cast<std::ptrdiff_t>(buffer.height) - 1 - m.cy, m.uy = -m.uy, m.vy = -m.vy;
    }
    const std::ptrdiff_t stride = buffer.stride;
    return {kBytesPerPixel * m.cx + stride * m.cy, kBytesPerPixel * m.ux + stride * m.uy,
            kBytesPerPixel * m.vx + stride * m.vy};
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

BufferRect SeenRectangleInBuffer(std::uint32_t bufferWidth, std::uint32_t bufferHeight,
                                 OutputTransform transform, std::int32_t x, std::int32_t y,
                                 std::uint32_t width, std::uint32_t height) {
    const SeenSize seen = SeenPictureSize(bufferWidth, bufferHeight, transform);
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + width, seen.width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + height, seen.height);
    if (right <= left || bottom <= top) {
        return {};
    }
    // The rectangle's first and last seen pixels land on two opposite corners in the buffer.
    const Mapping m = MappingOf(bufferWidth, bufferHeight, transform);
    const auto column = [&](std::int64_t sx, std::int64_t sy) {
        return m.cx + m.ux * sx + m.vx * sy;
    };
    const auto row = [&](std::int64_t sx, std::int64_t sy) { return m.cy + m.uy * sx + m.vy * sy; };
    const std::int64_t x0 = column(left, top), x1 = column(right - 1, bottom - 1);
    const std::int64_t y0 = row(left, top), y1 = row(right - 1, bottom - 1);
    return {static_cast<std::uint32_t>(std::min(x0, x1)),
            static_cast<std::uint32_t>(std::min(y0, y1)),
            static_cast<std::uint32_t>(std::max(x0, x1) - std::min(x0, x1) + 1),
            static_cast<std::uint32_t>(std::max(y0, y1) - std::min(y0, y1) + 1)};
}

}  // namespace halo::linux_layer
