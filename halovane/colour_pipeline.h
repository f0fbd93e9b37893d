#pragma once
// Reduces a block of screen pixels to the three colour bytes of one zone: the channel
// averages, then the user's adjustments (saturation boost, per-channel gain, dimming and a
// floor below which a channel is switched off).

#include <cstddef>
#include <cstdint>

namespace halo {

// The user's adjustments, read afresh by every reduction. Neutral values: Saturation 0,
// Brightness 0, the three gains 128 (unity: a channel is multiplied by gain / 128), Threshold 0.
struct Adjustments {
    std::uint8_t Saturation = 0, Brightness = 0, RedGain = 0, GreenGain = 0, BlueGain = 0,
                 Threshold = 0;
};

// Limits a channel to a byte: above 255 gives 255; below `threshold` (a signed comparison, so
// every negative value) gives 0; anything else passes unchanged.
std::uint8_t ClampToByte(std::int16_t value, std::uint8_t threshold);

// How the pixels of a block lie in memory.
enum class PixelFormat : std::uint8_t {
    // 3 bytes per pixel: blue, green, red (24-bit device-independent bitmaps).
    Bgr24,
    // 4 bytes per pixel: blue, green, red and an unused byte whose value never reaches the sums
    // (X8R8G8B8 in little-endian order: X11 and Wayland shared-memory images, BGRx video frames).
    Bgrx32,
    // 4 bytes per pixel: red, green, blue and an unused byte (RGBx and RGBA video frames, read
    // where they lie).
    Rgbx32,
};

// The bytes one pixel of `format` takes in a row.
constexpr std::size_t BytesPerPixel(PixelFormat format) {
    return format == PixelFormat::Bgr24 ? 3 : 4;
}

// width x height pixels of `format`. Row 0 is the top row and starts at `rows`; row r starts at
// rows + r * stride (stride may exceed BytesPerPixel(format) * width, or be negative for a
// bottom-up bitmap). Bytes after a row's last pixel are never read. Every maker of a block
// states its format: the aggregate has no default for it.
struct PixelBlock {
    const std::uint8_t* rows;
    std::ptrdiff_t stride;
    std::uint16_t width;
    std::uint16_t height;
    PixelFormat format;
};

struct ChannelAverages {
    std::uint8_t red, green, blue;
};

// The per-channel averages of the block, truncated. Exact for every block size up to
// 65535 x 65535. A block without pixels gives 0, 0, 0 and reads nothing. Sums with the
// fastest kernel this processor runs (see SumBlock).
ChannelAverages AverageBlock(const PixelBlock& block);

// The same averages from the plain per-pixel loop; the yardstick for the vector kernels.
ChannelAverages AverageBlockReference(const PixelBlock& block);

// Exact per-channel sums over all pixels of a block.
struct ChannelSums {
    std::uint64_t red = 0, green = 0, blue = 0;
    bool operator==(const ChannelSums&) const = default;
};

// The ways of summing a block. Every kernel gives the same sums; they differ only in speed.
// Portable is plain C++ and runs everywhere; Sse2 needs an x86 build (every x86-64 processor
// has it); Avx2 needs an x86 build and a processor that reports AVX2.
enum class SumKernel { Portable, Sse2, Avx2 };

// Whether this build and this processor can run `kernel`.
bool SumKernelAvailable(SumKernel kernel);
// The fastest available kernel (decided once, from the processor's feature flags).
SumKernel FastestSumKernel();
// A kernel's name for reports: "portable", "sse2", "avx2".
const char* SumKernelName(SumKernel kernel);

// The channel sums of the block with the fastest kernel, or with `kernel` (one that is not
// available falls back to Portable). Every kernel handles both pixel formats. A block without
// pixels gives zeros and reads nothing; otherwise exactly the BytesPerPixel(format) * width
// bytes of each row are read, never its padding.
ChannelSums SumBlock(const PixelBlock& block);
ChannelSums SumBlock(const PixelBlock& block, SumKernel kernel);
// The channel sums from the plain per-pixel loop.
ChannelSums SumBlockReference(const PixelBlock& block);

// Applies the adjustments to a zone's averages and writes red, green and blue to rgbOut[0..2].
// The fractions of the boost and of the gains go to the nearest integer, an exact half to the
// even neighbour; the dimming truncates toward zero.
void AdjustColour(ChannelAverages averages, const Adjustments& adj, std::uint8_t* rgbOut);

// Averages the block and adjusts the result into rgbOut[0..2] (red, green, blue). A block of
// width or height 0 sends black and reads nothing.
void ReduceBlock(const PixelBlock& block, const Adjustments& adj, std::uint8_t* rgbOut);

}  // namespace halo
