// Copying zones out of the buffers of rotated and flipped outputs: every transform, rows stored
// either way up, red-first buffers, padded rows, and zones reaching past each edge of the
// picture.

#include "platform/linux/screen/output_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace halo::linux_layer {
namespace {

// A picture of width x height pixels, each 0xAARRGGBB, rows top first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[y * width + x]; }
};

// The picture on the glass: 3 x 2, every pixel different in every byte.
Picture SeenPicture() {
    Picture picture{3, 2, {}};
    for (std::uint32_t i = 0; i < 6; ++i) {
        picture.pixels.push_back(0x10203040U + i * 0x01020304U + (i << 28));
    }
    return picture;
}

Picture Mirrored(const Picture& picture) {
    Picture result{picture.width, picture.height, {}};
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            result.pixels.push_back(picture.At(picture.width - 1 - x, y));
        }
    }
    return result;
}

// Turned a quarter counter-clockwise: the right column becomes the top row.
Picture TurnedLeft(const Picture& picture) {
    Picture result{picture.height, picture.width, {}};
    for (int y = 0; y < result.height; ++y) {
        for (int x = 0; x < result.width; ++x) {
            result.pixels.push_back(picture.At(picture.width - 1 - y, x));
        }
    }
    return result;
}

// The buffer a compositor delivers for `seen` on an output with transform `number`: mirrored
// for the flipped ones, then turned counter-clockwise by the angle.
Picture BufferOf(const Picture& seen, int number) {
    Picture buffer = number >= 4 ? Mirrored(seen) : seen;
    for (int turn = 0; turn < number % 4; ++turn) {
        buffer = TurnedLeft(buffer);
    }
    return buffer;
}

enum Corner { TopLeft, TopRight, BottomLeft, BottomRight };

Corner CornerOf(const Picture& buffer, std::uint32_t pixel) {
    const int last = buffer.width - 1;
    const int bottom = buffer.height - 1;
    if (buffer.At(0, 0) == pixel)
        return TopLeft;
    if (buffer.At(last, 0) == pixel)
        return TopRight;
    if (buffer.At(0, bottom) == pixel)
        return BottomLeft;
    EXPECT_EQ(buffer.At(last, bottom), pixel);
    return BottomRight;
}

// Where the picture's top-left and top-right corners lay in the screen copies of a headless
// sway 1.7 (y_invert not set) showing a known picture with each transform, by wl_output number.
// sway's own names for 90 and 270 (and flipped-90 and flipped-270) are the other way round.
TEST(OutputTransform, TheTestBuffersAreLaidOutAsSwayDeliversThem) {
    const std::array<std::array<Corner, 2>, 8> corners = {{
        {TopLeft, TopRight},        // normal
        {BottomLeft, TopLeft},      // 90 (sway "270")
        {BottomRight, BottomLeft},  // 180
        {TopRight, BottomRight},    // 270 (sway "90")
        {TopRight, TopLeft},        // flipped
        {TopLeft, BottomLeft},      // flipped-90 (sway "flipped-270")
        {BottomLeft, BottomRight},  // flipped-180
        {BottomRight, TopRight},    // flipped-270 (sway "flipped-90")
    }};
    const Picture seen = SeenPicture();
    for (int number = 0; number < 8; ++number) {
        SCOPED_TRACE(number);
        const Picture buffer = BufferOf(seen, number);
        EXPECT_EQ(CornerOf(buffer, seen.At(0, 0)), corners[number][0]);
        EXPECT_EQ(CornerOf(buffer, seen.At(seen.width - 1, 0)), corners[number][1]);
    }
}

TEST(OutputTransform, QuarterTurnsSwapTheSeenSize) {
    for (int number = 0; number < 8; ++number) {
        const bool quarter = number % 2 == 1;
        EXPECT_EQ(SeenPictureSize(1920, 1080, OutputTransformFromWayland(number)),
                  (quarter ? SeenSize{1080, 1920} : SeenSize{1920, 1080}))
            << number;
    }
    EXPECT_EQ(OutputTransformFromWayland(8), OutputTransform::Normal);
    EXPECT_EQ(OutputTransformFromWayland(-1), OutputTransform::Normal);
}

// The delivered bytes of `buffer`: rows `stride` bytes apart (the padding filled with 0xEE),
// stored bottom first when `yInvert`, red first when `redFirst`.
std::vector<std::uint8_t> Store(const Picture& buffer, std::uint32_t stride, bool yInvert,
                                bool redFirst) {
    std::vector<std::uint8_t> bytes(std::size_t{stride} * buffer.height, 0xEE);
    for (int y = 0; y < buffer.height; ++y) {
        const int stored = yInvert ? buffer.height - 1 - y : y;
        for (int x = 0; x < buffer.width; ++x) {
            const std::uint32_t pixel = buffer.At(x, y);
            std::uint8_t* out = bytes.data() + std::size_t{stride} * stored + 4 * x;
            out[0] = static_cast<std::uint8_t>(redFirst ? pixel >> 16 : pixel);  // blue
            out[1] = static_cast<std::uint8_t>(pixel >> 8);
            out[2] = static_cast<std::uint8_t>(redFirst ? pixel : pixel >> 16);  // red
            out[3] = static_cast<std::uint8_t>(pixel >> 24);
        }
    }
    return bytes;
}

// What a zone at (x, y) must hold: the seen picture as blue, green, red, alpha bytes; 0 outside.
std::vector<std::uint8_t> Expected(const Picture& seen, int x, int y, int width, int height) {
    std::vector<std::uint8_t> bytes;
    for (int row = y; row < y + height; ++row) {
        for (int column = x; column < x + width; ++column) {
            const bool inside = row >= 0 && row < seen.height && column >= 0 && column < seen.width;
            const std::uint32_t pixel = inside ? seen.At(column, row) : 0;
            for (int shift : {0, 8, 16, 24}) {
                bytes.push_back(static_cast<std::uint8_t>(pixel >> shift));
            }
        }
    }
    return bytes;
}

TEST(OutputTransform, ZonesReadThePictureAsSeenForEveryTransformAndRowOrder) {
    const Picture seen = SeenPicture();
    // Zones over the whole picture with a black margin, on each edge, and one pixel inside.
    const struct {
        int x, y, width, height;
    } zones[] = {{-1, -1, 5, 4}, {0, 0, 3, 2}, {1, 1, 1, 1}, {-2, 0, 3, 2},
                 {2, -1, 2, 2},  {0, 1, 3, 3}, {3, 0, 2, 2}, {0, -2, 3, 2}};
    for (int number = 0; number < 8; ++number) {
        const Picture buffer = BufferOf(seen, number);
        for (bool yInvert : {false, true}) {
            for (bool redFirst : {false, true}) {
                const std::uint32_t stride = 4 * static_cast<std::uint32_t>(buffer.width) + 8;
                const std::vector<std::uint8_t> bytes = Store(buffer, stride, yInvert, redFirst);
                const DeliveredBuffer delivered{
                    bytes.data(), static_cast<std::uint32_t>(buffer.width),
                    static_cast<std::uint32_t>(buffer.height), stride, yInvert};
                for (const auto& zone : zones) {
                    SCOPED_TRACE("transform " + std::to_string(number) + " y_invert " +
                                 std::to_string(yInvert) + " red first " +
                                 std::to_string(redFirst) + " zone at " + std::to_string(zone.x) +
                                 "," + std::to_string(zone.y));
                    // Filled with a colour first: every byte must be written.
                    std::vector<std::uint8_t> image(4 * zone.width * zone.height, 0x77);
                    CopySeenRectangle(delivered, OutputTransformFromWayland(number), redFirst,
                                      zone.x, zone.y,
                                      {image.data(), static_cast<std::uint16_t>(zone.width),
                                       static_cast<std::uint16_t>(zone.height)});
                    EXPECT_EQ(image, Expected(seen, zone.x, zone.y, zone.width, zone.height));
                }
            }
        }
    }
}

// Every pixel of a seen rectangle comes from inside the buffer rectangle SeenRectangleInBuffer
// gives, and that rectangle holds nothing else: damage outside it cannot touch the zone.
TEST(OutputTransform, ASeenRectangleLiesInExactlyOneBufferRectangle) {
    Picture seen{5, 3, {}};
    for (std::uint32_t i = 0; i < 15; ++i) {
        seen.pixels.push_back(i);  // the pixel's number: row * 5 + column
    }
    const struct {
        int x, y, width, height;
    } rects[] = {{0, 0, 5, 3}, {1, 1, 1, 1}, {1, 0, 3, 2}, {-2, -1, 4, 3},
                 {4, 2, 3, 3}, {2, 1, 9, 1}, {5, 0, 2, 2}, {0, 3, 1, 1}};
    for (int number = 0; number < 8; ++number) {
        const Picture buffer = BufferOf(seen, number);
        for (const auto& rect : rects) {
            SCOPED_TRACE("transform " + std::to_string(number) + " rectangle at " +
                         std::to_string(rect.x) + "," + std::to_string(rect.y));
            BufferRect want;
            int inside = 0;
            int minX = buffer.width, minY = buffer.height, maxX = -1, maxY = -1;
            for (int by = 0; by < buffer.height; ++by) {
                for (int bx = 0; bx < buffer.width; ++bx) {
                    const int sx = static_cast<int>(buffer.At(bx, by)) % seen.width;
                    const int sy = static_cast<int>(buffer.At(bx, by)) / seen.width;
                    if (sx >= rect.x && sx < rect.x + rect.width && sy >= rect.y &&
                        sy < rect.y + rect.height) {
                        ++inside;
                        minX = std::min(minX, bx), maxX = std::max(maxX, bx);
                        minY = std::min(minY, by), maxY = std::max(maxY, by);
                    }
                }
            }
            if (inside > 0) {
                want = {static_cast<std::uint32_t>(minX), static_cast<std::uint32_t>(minY),
                        static_cast<std::uint32_t>(maxX - minX + 1),
                        static_cast<std::uint32_t>(maxY - minY + 1)};
                EXPECT_EQ(static_cast<std::uint32_t>(inside), want.width * want.height);
            }
            EXPECT_EQ(SeenRectangleInBuffer(static_cast<std::uint32_t>(buffer.width),
                                            static_cast<std::uint32_t>(buffer.height),
                                            OutputTransformFromWayland(number), rect.x, rect.y,
                                            static_cast<std::uint32_t>(rect.width),
                                            static_cast<std::uint32_t>(rect.height)),
                      want);
        }
    }
}

TEST(OutputTransform, NoPicturesReadAsBlack) {
    std::vector<std::uint8_t> image(4 * 2 * 2, 0x77);
    CopySeenRectangle({}, OutputTransform::Rotated90, false, 0, 0, {image.data(), 2, 2});
    EXPECT_EQ(image, std::vector<std::uint8_t>(image.size(), 0));
}

}  // namespace
}  // namespace halo::linux_layer
