#pragma once
// What the screen sources share about their zones' images: the pixel size, the checks of
// PrepareZone's arguments and their texts, the report of a zone that cannot be made, the copy of
// a rectangle of a picture into a zone's image, and an image in ordinary memory:
// halo::PixelFormat::Bgrx32, rows kBytesPerPixel * width bytes apart, all black when made.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "halovane/colour_pipeline.h"
#include "halovane/screen_capture.h"
#include "halovane/zone_layout.h"

namespace halo::linux_layer {

// Every picture the sources read, and every zone image, has 4 bytes per pixel.
inline constexpr std::size_t kBytesPerPixel = 4;

// Whether `zone` is a zone number, 0 to halo::ZoneCount - 1.
constexpr bool IsZoneNumber(int zone) {
    return zone >= 0 && zone < static_cast<int>(halo::ZoneCount);
}

// Whether `picture` is a zone number or, for a source that reads the black-border lines, one of
// the lines' numbers after the zones (halovane::kCapturePictures).
constexpr bool IsPictureNumber(int picture) {
    return picture >= 0 && picture < halovane::kCapturePictures;
}

// What CaptureZone gives for a zone that was never made: a block without pixels.
constexpr halovane::ZoneCapture kNoZonePixels{{nullptr, 0, 0, 0, halo::PixelFormat::Bgrx32}};

// Runs `make`, which makes zone `zone`'s image of width x height pixels, as PrepareZone does for
// the core: when it throws, its reason goes to standard error and the user's box gets
// halovane::ZonePictureFailureText; when it succeeds, the trace log says so.
void PrepareZoneForCore(int zone, std::uint16_t width, std::uint16_t height,
                        const std::function<void()>& make);

// Checks the arguments of ScreenCapture::PrepareZone. Throws std::runtime_error with a text for
// the user when the source is not open (`notOpen` says what is not, as "the screen is not
// open."), when `zone` is not a zone number (nor a border line's, with `borderLines`), or
// when a size is 0.
void CheckZoneRequest(bool open, const char* notOpen, int zone, std::uint16_t width,
                      std::uint16_t height, bool borderLines = false);

// Zeroed memory for zone `zone`'s image of width x height pixels. Throws std::runtime_error with
// a text for the user when the memory cannot be had.
std::unique_ptr<std::uint8_t[]> MakeZonePixels(int zone, std::uint16_t width, std::uint16_t height);

// A picture to copy from: width x height pixels of kBytesPerPixel bytes, row r at
// rows + r * stride (a negative stride lays the rows out bottom-up). No rows: all black.
struct SourcePicture {
    const std::uint8_t* rows;
    std::ptrdiff_t stride;
    std::uint32_t width;
    std::uint32_t height;
};

// Whether a copy swaps the first and third byte of each pixel: a picture whose pixels are red,
// green, blue in memory becomes blue, green, red.
enum class RedBlue { Keep, Swap };

// Copies the width x height rectangle at (x, y) of `picture` into `target` (rows targetStride
// bytes apart), each pixel's four bytes as they are or with red and blue swapped; what lies
// outside the picture reads black. Rows are copied last first, so a target row may overlap the
// picture's rows as long as it lies at or after its own source row (a spread in place); with
// RedBlue::Swap they must not overlap at all. Allocates nothing.
void CopyClippedRect(const SourcePicture& picture, std::uint32_t x, std::uint32_t y, RedBlue order,
                     std::uint8_t* target, std::size_t targetStride, std::uint16_t width,
                     std::uint16_t height);

// One zone's image in ordinary memory; without pixels until made.
struct ZoneImage {
    std::unique_ptr<std::uint8_t[]> pixels;
    std::uint16_t width = 0;
    std::uint16_t height = 0;

    // Lets go of the earlier image and makes one of width x height black pixels for zone `zone`.
    // Throws as MakeZonePixels; the image is then without pixels.
    void Make(int zone, std::uint16_t newWidth, std::uint16_t newHeight);
    std::size_t Stride() const { return kBytesPerPixel * width; }
    halovane::ZoneCapture Block() const {
        return {{pixels.get(), static_cast<std::ptrdiff_t>(Stride()), width, height,
                 halo::PixelFormat::Bgrx32}};
    }
};

}  // namespace halo::linux_layer
