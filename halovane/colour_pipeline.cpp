#include "halovane/colour_pipeline.h"

#include <utility>

namespace halo {

namespace {

// numerator / 128 to the nearest integer, an exact half to the even neighbour.
int RoundDiv128(int numerator) {
    int quotient = numerator / 128;
    const int remainder = numerator % 128;
    if (remainder > 64 || (remainder == 64 && (quotient & 1) != 0)) {
        ++quotient;
    }
    return quotient;
}

}  // namespace

std::uint8_t ClampToByte(std::int16_t value, std::uint8_t threshold) {
    if (value > 255) {
        return 255;
    }
    if (value < static_cast<std::int16_t>(threshold)) {
        return 0;
    }
    return static_cast<std::uint8_t>(value);
}

namespace {

// Truncated averages of sums over a block of `width` x `height` pixels (both at least 1).
ChannelAverages Averages(const ChannelSums& sums, const PixelBlock& block) {
    const std::uint64_t count = std::uint64_t{block.width} * block.height;
    return {static_cast<std::uint8_t>(sums.red / count),
            static_cast<std::uint8_t>(sums.green / count),
            static_cast<std::uint8_t>(sums.blue / count)};
}

}  // namespace

ChannelSums SumBlockReference(const PixelBlock& block) {
    ChannelSums sums;
    if (block.width == 0 || block.height == 0) {
        return sums;
    }
    const std::size_t step = BytesPerPixel(block.format);
    for (std::uint32_t r = 0; r < block.height; ++r) {
        const std::uint8_t* pixel = block.rows + static_cast<std::ptrdiff_t>(r) * block.stride;
        const std::uint8_t* const rowEnd = pixel + step * static_cast<std::size_t>(block.width);
        // One row holds at most 65535 pixels, so its sums fit in 32 bits.
        std::uint32_t rowBlue = 0;
        std::uint32_t rowGreen = 0;
        std::uint32_t rowRed = 0;
        // Bytes 0, 1 and 2 of a pixel are summed as blue, green and red (Rgbx32 swaps the
        // results below); the fourth byte of a 4-byte pixel is skipped.
        for (; pixel != rowEnd; pixel += step) {
            rowBlue += pixel[0];
            rowGreen += pixel[1];
            rowRed += pixel[2];
        }
        sums.red += rowRed;
        sums.green += rowGreen;
        sums.blue += rowBlue;
    }
    if (block.format == PixelFormat::Rgbx32) {
        std::swap(sums.red, sums.blue);  // its bytes 0 and 2 were red and blue
    }
    return sums;
}

ChannelAverages AverageBlock(const PixelBlock& block) {
    if (block.width == 0 || block.height == 0) {
        return {0, 0, 0};
    }
    return Averages(SumBlock(block), block);
}

ChannelAverages AverageBlockReference(const PixelBlock& block) {
    if (block.width == 0 || block.height == 0) {
        return {0, 0, 0};
    }
    return Averages(SumBlockReference(block), block);
}

void AdjustColour(ChannelAverages averages, const Adjustments& adj, std::uint8_t* rgbOut) {
    const int a[3] = {averages.red, averages.green, averages.blue};
    const int gain[3] = {adj.RedGain, adj.GreenGain, adj.BlueGain};

    // The zone's grey before and after the saturation boost; the boost moves the grey by t,
    // which is taken off again so that only the distances from the grey grow.
    const int grey = (a[0] + a[1] + a[2]) / 3;
    int boosted[3];
    for (int c = 0; c < 3; ++c) {
        boosted[c] = RoundDiv128(a[c] * (128 + adj.Saturation));
    }
    const int shift = (boosted[0] + boosted[1] + boosted[2]) / 3 - grey;

    for (int c = 0; c < 3; ++c) {
        const int gained = RoundDiv128(boosted[c] * gain[c]) - shift;
        const int dimmed = gained - (gained * adj.Brightness) / 255;
        rgbOut[c] = ClampToByte(static_cast<std::int16_t>(dimmed), adj.Threshold);
    }
}

void ReduceBlock(const PixelBlock& block, const Adjustments& adj, std::uint8_t* rgbOut) {
    if (block.width == 0 || block.height == 0) {
        rgbOut[0] = 0;
        rgbOut[1] = 0;
        rgbOut[2] = 0;
        return;
    }
    AdjustColour(AverageBlock(block), adj, rgbOut);
}

}  // namespace halo
