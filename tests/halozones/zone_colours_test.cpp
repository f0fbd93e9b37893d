// The zone editor's live colours against Halovane's own reduction of a zone capture: the zone's
// rectangle copied from the screen with black outside it, then halo::ReduceBlock.

#include "halozones/zone_colours.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace halozones {
namespace {

constexpr std::uint16_t kWidth = 97;
constexpr std::uint16_t kHeight = 61;
constexpr std::ptrdiff_t kStride = (kWidth * 3 + 3) / 4 * 4;

// A screen of varied pixels, rows padded as the Windows capture pads them.
std::vector<std::uint8_t> MakeScreen() {
    std::vector<std::uint8_t> screen(static_cast<std::size_t>(kStride) * kHeight, 0xEE);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* pixel = &screen[y * kStride + x * 3];
            pixel[0] = static_cast<std::uint8_t>(x * 7 + y * 3);
            pixel[1] = static_cast<std::uint8_t>(x * x + y);
            pixel[2] = static_cast<std::uint8_t>(255 - y * 4);
        }
    }
    return screen;
}

// Halovane's way: the zone's own picture, black where the screen ends, reduced whole.
std::array<std::uint8_t, 3> Captured(const std::vector<std::uint8_t>& screen, const PixelRect& r,
                                     const halo::Adjustments& adjustments) {
    const std::ptrdiff_t stride = (r.W * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> zone(static_cast<std::size_t>(stride) * r.H, 0);
    for (int y = 0; y < r.H; ++y) {
        for (int x = 0; x < r.W; ++x) {
            const int sx = r.X + x;
            const int sy = r.Y + y;
            if (sx < kWidth && sy < kHeight) {
                for (int c = 0; c < 3; ++c) {
                    zone[y * stride + x * 3 + c] = screen[sy * kStride + sx * 3 + c];
                }
            }
        }
    }
    std::array<std::uint8_t, 3> rgb{};
    halo::ReduceBlock({zone.data(), stride, static_cast<std::uint16_t>(r.W),
                       static_cast<std::uint16_t>(r.H), halo::PixelFormat::Bgr24},
                      adjustments, rgb.data());
    return rgb;
}

TEST(ZoneColours, MatchHalovanesCaptureInsideAcrossTheEdgesAndWhenEmpty) {
    const std::vector<std::uint8_t> screen = MakeScreen();
    const halo::PixelBlock block{screen.data(), kStride, kWidth, kHeight, halo::PixelFormat::Bgr24};
    const PixelRect rects[] = {
        {0, 0, kWidth, kHeight},  // the whole screen
        {10, 5, 20, 9},           // inside
        {90, 3, 20, 10},          // past the right edge
        {4, 55, 8, 30},           // past the bottom edge
        {96, 60, 5, 5},           // one pixel on the screen
        {200, 100, 4, 4},         // wholly off the screen: black
        {12, 12, 0, 9},           // no width: black
        {12, 12, 9, 0},           // no height: black
    };
    const halo::Adjustments adjustments[] = {{}, {64, 30, 200, 100, 150, 12}, {255, 0, 0, 0, 0, 0}};
    for (const halo::Adjustments& adjusted : adjustments) {
        for (const PixelRect& rect : rects) {
            SCOPED_TRACE(::testing::Message()
                         << rect.X << "," << rect.Y << " " << rect.W << "x" << rect.H
                         << " saturation " << int{adjusted.Saturation});
            const std::array<std::uint8_t, 3> expected = rect.W == 0 || rect.H == 0
                                                             ? std::array<std::uint8_t, 3>{}
                                                             : Captured(screen, rect, adjusted);
            EXPECT_EQ(ZoneColour(block, rect, adjusted), expected);
        }
    }
}

TEST(ZoneColours, EveryZoneAtItsPixelRectangle) {
    const std::vector<std::uint8_t> screen = MakeScreen();
    const halo::PixelBlock block{screen.data(), kStride, kWidth, kHeight, halo::PixelFormat::Bgr24};
    ZoneSet zones;
    for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
        zones[zone] = {static_cast<std::uint16_t>(zone * 7), static_cast<std::uint16_t>(zone * 5),
                       static_cast<std::uint16_t>(10 + zone), 12};
    }
    const halo::Adjustments adjusted{10, 5, 128, 128, 128, 3};
    ZoneColours colours{};
    WorkOutZoneColours(block, zones, adjusted, colours);
    for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
        EXPECT_EQ(colours[zone],
                  Captured(screen, ZonePixels(zones[zone], {kWidth, kHeight}), adjusted))
            << "zone " << zone;
    }
}

}  // namespace
}  // namespace halozones
