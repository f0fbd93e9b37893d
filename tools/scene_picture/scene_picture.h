#pragma once
// The pictures of the screen scenes that scripts/bench-linux measures Halovane on:
//
//   still       one picture that never changes (reading, writing, a paused video);
//   middle      the same picture, with a "video" in the middle of the screen that changes on
//               every frame: the rectangle from a sixth to five sixths of the width and of the
//               height, which no zone of the shipped config.txt touches (its zones lie within
//               10% of the left and right edges and 15% of the top and bottom ones);
//   everywhere  every tile of the whole screen changes on every frame (a game).
//
// The screen is tiled with 16 x 9 tiles of fully saturated hues. Frame k of kSceneFrames
// turns every changing tile's hue on by k / kSceneFrames of the colour wheel, so each zone's
// average differs from one frame to the next. Painters make the kSceneFrames pictures once
// and then only show them in turn, so that painting costs next to nothing beside the
// measured capture.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace halo::scene {

enum class Scene { Still, Middle, Everywhere };

inline constexpr int kSceneFrames = 8;
inline constexpr int kTilesAcross = 16;
inline constexpr int kTilesDown = 9;

// "still", "middle" or "everywhere"; false for any other name.
inline bool ParseScene(std::string_view name, Scene& scene) {
    if (name == "still") {
        scene = Scene::Still;
    } else if (name == "middle") {
        scene = Scene::Middle;
    } else if (name == "everywhere") {
        scene = Scene::Everywhere;
    } else {
        return false;
    }
    return true;
}

struct Rect {
    int x, y, width, height;
};

// The part of a width x height screen that changes from frame to frame (empty when still).
inline Rect ChangingRect(Scene scene, int width, int height) {
    switch (scene) {
        case Scene::Still:
            return {0, 0, 0, 0};
        case Scene::Middle:
            return {width / 6, height / 6, width * 5 / 6 - width / 6, height * 5 / 6 - height / 6};
        case Scene::Everywhere:
            break;
    }
    return {0, 0, width, height};
}

// The fully saturated colour of `hue` (0 to 1 round the colour wheel) as 0xRRGGBB.
inline std::uint32_t HueColour(double hue) {
    const double h = (hue - std::floor(hue)) * 6.0;
    const int sector = static_cast<int>(h) % 6;
    const auto rising = static_cast<std::uint32_t>(std::lround((h - std::floor(h)) * 255.0));
    const std::uint32_t falling = 255 - rising;
    switch (sector) {
        case 0:
            return 0xFF0000u | rising << 8;
        case 1:
            return falling << 16 | 0x00FF00u;
        case 2:
            return 0x00FF00u | rising;
        case 3:
            return falling << 8 | 0x0000FFu;
        case 4:
            return rising << 16 | 0x0000FFu;
        default:
            return 0xFF0000u | falling;
    }
}

// Paints frame `frame` of `scene` into `pixels` (width x height, rows of `stride` bytes, one
// 32-bit word per pixel). `pixel` turns 0xRRGGBB into the word the screen stores.
template <typename PixelOf>
void PaintSceneFrame(Scene scene, int frame, int width, int height, std::uint8_t* pixels,
                     std::size_t stride, PixelOf pixel) {
    const Rect changing = ChangingRect(scene, width, height);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::size_t>(y) * stride);
        const int tileY = y * kTilesDown / height;
        const bool rowChanges = y >= changing.y && y < changing.y + changing.height;
        for (int tileX = 0; tileX < kTilesAcross; ++tileX) {
            const int x0 = width * tileX / kTilesAcross;
            const int x1 = width * (tileX + 1) / kTilesAcross;
            const double hue = (tileX + 0.37 * tileY) / kTilesAcross;
            const std::uint32_t still = pixel(HueColour(hue));
            const std::uint32_t moving =
                pixel(HueColour(hue + static_cast<double>(frame) / kSceneFrames));
            for (int x = x0; x < x1; ++x) {
                const bool changes =
                    rowChanges && x >= changing.x && x < changing.x + changing.width;
                row[x] = changes ? moving : still;
            }
        }
    }
}

// 0xRRGGBB as the word of a little-endian X8R8G8B8 pixel (wl_shm's XRGB8888, PipeWire's BGRx).
inline std::uint32_t Xrgb8888(std::uint32_t rgb) {
    return rgb;
}

}  // namespace halo::scene
