#pragma once
// Screen copies of rotated and flipped outputs, read as the person sees them.
//
// A compositor hands over an output's pixels as its buffer lies in memory: the panel's rows,
// which for a rotated or flipped output are the picture on the glass turned and mirrored by the
// output's transform, and possibly stored bottom row first (y_invert). These helpers give the
// size of the picture as seen and copy a rectangle of that picture into a zone image, so that
// "Left" is the left edge of what the person sees. Plain C++: no Wayland headers.

#include <cstddef>
#include <cstdint>

namespace halo::linux_layer {

// An output's transform, numbered as wl_output.transform numbers them: the flip (a mirror
// around the vertical axis) comes first, then the rotation counter-clockwise.
enum class OutputTransform : std::uint32_t {
    Normal = 0,
    Rotated90 = 1,
    Rotated180 = 2,
    Rotated270 = 3,
    Flipped = 4,
    Flipped90 = 5,
    Flipped180 = 6,
    Flipped270 = 7,
};

// The transform for a wl_output.transform value; Normal for a value outside 0 to 7.
OutputTransform OutputTransformFromWayland(std::int32_t value);

// A buffer as the compositor delivered it: 4 bytes per pixel, `stride` bytes from one stored
// row to the next (at least 4 * width), `yInvert` when the rows are stored bottom first.
struct DeliveredBuffer {
    const std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
    bool yInvert = false;
};

struct SeenSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const SeenSize&, const SeenSize&) = default;
};

// The size of the picture on the glass for a buffer of width x height pixels: width and height
// swap for the quarter turns.
SeenSize SeenPictureSize(std::uint32_t width, std::uint32_t height, OutputTransform transform);

// A zone image to fill: zoneWidth x zoneHeight pixels of 4 bytes, rows top first and
// 4 * zoneWidth bytes apart.
struct ZoneTarget {
    std::uint8_t* pixels = nullptr;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// Copies the rectangle of the seen picture at (x, y) of the zone's size into `zone`; the parts
// outside the picture read as black (all four bytes 0). `swapRedBlue` exchanges bytes 0 and 2
// of each pixel (for buffers stored red first). Allocates nothing; an untransformed buffer is
// copied row by row.
void CopySeenRectangle(const DeliveredBuffer& buffer, OutputTransform transform, bool swapRedBlue,
                       std::int32_t x, std::int32_t y, const ZoneTarget& zone);

// A rectangle in a buffer's own pixel coordinates, rows counted as the compositor counts them
// (before any y_invert of the stored rows); empty when its width is 0.
struct BufferRect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const BufferRect&, const BufferRect&) = default;
};

// The part of a width x height buffer that holds the seen picture's rectangle at (x, y) of
// width x height pixels, clipped to the picture: where a compositor's damage must fall for that
// rectangle to have changed.
BufferRect SeenRectangleInBuffer(std::uint32_t bufferWidth, std::uint32_t bufferHeight,
                                 OutputTransform transform, std::int32_t x, std::int32_t y,
                                 std::uint32_t width, std::uint32_t height);

}  // namespace halo::linux_layer
