// CopyClippedRect against a pixel-by-pixel reading of the picture, at the widths where a copy
// that works on blocks of pixels can go wrong: narrower than a block, a block and one pixel
// over or under, odd widths, rectangles clipped by the picture's right and bottom edges or
// lying wholly outside it, and bottom-up pictures; in both byte orders. The bytes of the target
// between its rows must stay as they were.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/screen/zone_image.h"

namespace {

using halo::linux_layer::CopyClippedRect;
using halo::linux_layer::kBytesPerPixel;
using halo::linux_layer::RedBlue;
using halo::linux_layer::SourcePicture;

constexpr std::uint32_t kPictureWidth = 37;
constexpr std::uint32_t kPictureHeight = 11;
constexpr std::uint8_t kUntouched = 0xA5;
constexpr std::size_t kTargetPadding = 12;  // bytes past each target row

struct CopyCase {
    const char* name;
    std::uint32_t x, y;
    std::uint16_t width, height;
    bool bottomUp;
};

// Every byte of the picture differs from its neighbours, so a byte taken from the wrong place
// shows.
std::uint8_t PictureByte(std::uint32_t x, std::uint32_t y, std::size_t byte) {
    return static_cast<std::uint8_t>(x * 4 + byte + y * 151 + 1);
}

// The byte the copy must put at (column, row, byte) of the target.
std::uint8_t Expected(const CopyCase& c, RedBlue order, std::uint32_t column, std::uint32_t row,
                      std::size_t byte) {
    const std::uint32_t x = c.x + column;
    const std::uint32_t y = c.y + row;
    if (x >= kPictureWidth || y >= kPictureHeight) {
        return 0;
    }
    const std::size_t from = order == RedBlue::Swap && byte != 1 && byte != 3 ? 2 - byte : byte;
    return PictureByte(x, y, from);
}

class CopyClippedRectTest : public testing::TestWithParam<CopyCase> {};

TEST_P(CopyClippedRectTest, EveryPixelIsThePicturesOrBlackAndNothingElseIsWritten) {
    const CopyCase& c = GetParam();
    const std::size_t pictureStride = kBytesPerPixel * kPictureWidth + 8;
    std::vector<std::uint8_t> memory(pictureStride * kPictureHeight, 0xEE);
    for (std::uint32_t y = 0; y < kPictureHeight; ++y) {
        const std::uint32_t stored = c.bottomUp ? kPictureHeight - 1 - y : y;
        for (std::uint32_t x = 0; x < kPictureWidth; ++x) {
            for (std::size_t byte = 0; byte < kBytesPerPixel; ++byte) {
                memory[stored * pictureStride + kBytesPerPixel * x + byte] =
                    PictureByte(x, y, byte);
            }
        }
    }
    const auto stride = static_cast<std::ptrdiff_t>(pictureStride);
    const SourcePicture picture =
        c.bottomUp ? SourcePicture{memory.data() + (kPictureHeight - 1) * pictureStride, -stride,
                                   kPictureWidth, kPictureHeight}
                   : SourcePicture{memory.data(), stride, kPictureWidth, kPictureHeight};
    const std::size_t targetStride = kBytesPerPixel * c.width + kTargetPadding;
    for (const RedBlue order : {RedBlue::Keep, RedBlue::Swap}) {
        std::vector<std::uint8_t> target(targetStride * c.height, kUntouched);
        CopyClippedRect(picture, c.x, c.y, order, target.data(), targetStride, c.width, c.height);
        for (std::uint32_t row = 0; row < c.height; ++row) {
            for (std::size_t at = 0; at < targetStride; ++at) {
                const std::uint8_t want =
                    at < kBytesPerPixel * c.width
                        ? Expected(c, order, static_cast<std::uint32_t>(at / kBytesPerPixel), row,
                                   at % kBytesPerPixel)
                        : kUntouched;
                ASSERT_EQ(target[row * targetStride + at], want)
                    << (order == RedBlue::Swap ? "swapped" : "kept") << ", row " << row << ", byte "
                    << at;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, CopyClippedRectTest,
                         testing::Values(CopyCase{"OnePixel", 5, 3, 1, 1, false},
                                         CopyCase{"SevenPixels", 2, 1, 7, 3, false},
                                         CopyCase{"EightPixels", 0, 0, 8, 2, false},
                                         CopyCase{"NinePixels", 3, 2, 9, 4, false},
                                         CopyCase{"SeventeenPixels", 1, 0, 17, 5, false},
                                         CopyCase{"WholePictureOddWidth", 0, 0, 37, 11, false},
                                         CopyCase{"ClippedRightWithinABlock", 31, 2, 12, 3, false},
                                         CopyCase{"ClippedRightAfterABlock", 26, 0, 19, 2, false},
                                         CopyCase{"ClippedRightAndBottom", 27, 8, 13, 6, false},
                                         CopyCase{"OutsideTheRight", 37, 0, 9, 2, false},
                                         CopyCase{"OutsideTheBottom", 0, 11, 9, 2, false},
                                         CopyCase{"BottomUpOddWidth", 4, 1, 21, 7, true},
                                         CopyCase{"BottomUpClipped", 20, 6, 25, 9, true}),
                         [](const testing::TestParamInfo<CopyCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
