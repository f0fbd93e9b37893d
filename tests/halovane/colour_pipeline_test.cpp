/*
 * Checks the colour pipeline's integer arithmetic: ClampToByte's limits and threshold,
 * AdjustColour's saturation boost, grey-keeping shift, gains, dimming and threshold, and the block
 * readers whose sums and averages ReduceBlock then adjusts. Fixed tables pin worked examples and
 * rounding ties, and exhaustive loops cover neutral settings and greys. Seeded random inputs
 * compare AdjustColour with a floating-point restatement of the same steps. Pixel tests use
 * exact-size heap buffers with padded rows, positive or negative strides and three- or four-byte
 * formats, checking which bytes count and which output bytes get written.
 */
#include "halovane/colour_pipeline.h"

#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace halo {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

// AdjustColour writes three bytes through a pointer; wrapping it in an array lets results compare
// as one value.
Rgb Adjust(ChannelAverages averages, const Adjustments& adj) {
    Rgb out{};
    AdjustColour(averages, adj, out.data());
    return out;
}

// With saturation 0 the boosted values equal the averages, so the shift is 0. Gain 128 multiplies
// by 128/128, brightness 0 keeps the whole value and threshold 0 blocks nothing, so every average
// passes through unchanged.
constexpr Adjustments Neutral = {.Saturation = 0,
                                 .Brightness = 0,
                                 .RedGain = 128,
                                 .GreenGain = 128,
                                 .BlueGain = 128,
                                 .Threshold = 0};

Adjustments WithGains(std::uint8_t saturation, std::uint8_t gain) {
    Adjustments adj = Neutral;
    adj.Saturation = saturation;
    adj.RedGain = adj.GreenGain = adj.BlueGain = gain;
    return adj;
}

// ---------------------------------------------------------------------------------------------
// ClampToByte

TEST(ClampToByte, LimitsAndThresholds) {
    struct Case {
        std::int16_t value;
        std::uint8_t threshold;
        std::uint8_t expected;
    };
    // Values below 0 give 0 and values above 255 give 255 before the threshold is applied, so 256
    // with threshold 255 still gives 255. In range, a value below the threshold gives 0 and one
    // equal to it passes, as 5 with 5 and 255 with 255 show.
    const Case cases[] = {
        {-32768, 0, 0}, {-1, 0, 0},     {0, 0, 0},         {0, 1, 0},       {5, 5, 5},
        {4, 5, 0},      {100, 0, 100},  {254, 255, 0},     {255, 255, 255}, {256, 255, 255},
        {256, 0, 255},  {1520, 0, 255}, {32767, 200, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClampToByte(c.value, c.threshold), c.expected)
            << c.value << " threshold " << int{c.threshold};
    }
}

// ---------------------------------------------------------------------------------------------
// Adjustments on given averages

struct AdjustCase {
    const char* name;
    ChannelAverages averages;
    Adjustments adj;
    Rgb expected;
};

TEST(AdjustColour, ExamplesAndEdgeCases) {
    // Averages 200, 100, 50 have grey 350 / 3 = 116. Saturation 64 boosts them by half to 300,
    // 150, 75, whose mean of 175 gives a shift of 59, so gain 128 leaves 241, 91, 16. Brightness
    // 51 scales by 204/255 and rounds up to 193, 73, 13, and threshold 20 drops the 13.
    Adjustments example = WithGains(64, 128);
    example.Brightness = 51;
    example.Threshold = 20;
    // Saturation 128 doubles 10, 200, 30 to 20, 400, 60, and grey 80 against a mean of 160 gives a
    // shift of 80. Green's gain of 100 makes 312.5, which rounds to the even 312; less 80 is 232,
    // and dimming by 225/255 rounds 204.7 up to 205. Red and blue go negative and end at 0.
    Adjustments tieExample = WithGains(128, 128);
    tieExample.RedGain = 200;
    tieExample.GreenGain = 100;
    tieExample.Brightness = 30;
    tieExample.Threshold = 5;
    // Dimming rounds up, so 254 * 254 / 255 = 253.004 stays 254, while 255 becomes exactly 254.
    Adjustments dimOne = Neutral;
    dimOne.Brightness = 1;
    Adjustments black = WithGains(255, 255);
    black.Brightness = 255;
    Adjustments floor20 = Neutral;
    floor20.Threshold = 20;
    Adjustments floor21 = Neutral;
    floor21.Threshold = 21;
    // Full saturation and gain lift white to 1520 after the gain and 1012 after the shift, and 254
    // comes out similar, so both clamp to 255, which threshold 255 lets through.
    Adjustments floor255 = WithGains(255, 255);
    floor255.Threshold = 255;

    // Boosting 1 by half gives 1.5, which rounds to the even 2, and 3 gives 4.5, which rounds down
    // to 4. Gain 64 on 3 gives 1.5, which rounds to 2. For 1, 1, 1 the boost makes 2 and the shift
    // is 2 - 1 = 1, so gain 64 gives 1 and the shift takes it to 0.
    const AdjustCase cases[] = {
        {"boosted and dimmed", {200, 100, 50}, example, {193, 73, 0}},
        {"boosted", {200, 100, 50}, WithGains(64, 128), {241, 91, 16}},
        {"gain tie to even, negative channels", {10, 200, 30}, tieExample, {0, 205, 0}},
        {"boost tie 1.5 goes up", {1, 0, 0}, WithGains(64, 128), {2, 0, 0}},
        {"boost tie 4.5 goes down", {3, 0, 0}, WithGains(64, 128), {4, 0, 0}},
        {"gain tie 1.5 goes up", {3, 3, 3}, WithGains(0, 64), {2, 2, 2}},
        {"boost and gain ties cancel", {1, 1, 1}, WithGains(64, 64), {0, 0, 0}},
        {"white fully boosted", {255, 255, 255}, WithGains(255, 255), {255, 255, 255}},
        {"pure red fully saturated", {255, 0, 0}, WithGains(255, 128), {255, 0, 0}},
        {"brightness 255 is black", {255, 255, 255}, black, {0, 0, 0}},
        {"brightness 1 spares values below 255", {254, 100, 255}, dimOne, {254, 100, 254}},
        {"threshold equal passes", {20, 21, 19}, floor20, {20, 21, 0}},
        {"threshold one above blocks", {20, 21, 19}, floor21, {0, 21, 0}},
        {"threshold never blocks 255", {255, 255, 254}, floor255, {255, 255, 255}},
        {"all zero adjustments", {200, 100, 50}, Adjustments{}, {0, 0, 0}},
    };
    for (const AdjustCase& c : cases) {
        EXPECT_EQ(Adjust(c.averages, c.adj), c.expected) << c.name;
    }
}

TEST(AdjustColour, NeutralAdjustmentsPassEveryAverageThrough) {
    // Every red and green pair, with blue at the edges and at values tied to the other two.
    for (int r = 0; r < 256; ++r) {
        for (int g = 0; g < 256; ++g) {
            for (const int b : {0, 1, 127, 128, 254, 255, r, g, (r + g) % 256, 255 - r}) {
                const ChannelAverages averages{static_cast<std::uint8_t>(r),
                                               static_cast<std::uint8_t>(g),
                                               static_cast<std::uint8_t>(b)};
                const Rgb out = Adjust(averages, Neutral);
                // FAIL returns at the first mismatch, so one fault reports once rather than across
                // all 655,360 combinations.
                if (out != Rgb{averages.red, averages.green, averages.blue}) {
                    FAIL() << r << "," << g << "," << b << " gave " << int{out[0]} << ","
                           << int{out[1]} << "," << int{out[2]};
                }
            }
        }
    }
}

// With equal channels the boosted values match and the shift equals the boost, so subtracting it
// returns each channel to the grey. A threshold at or below the grey then keeps it.
TEST(AdjustColour, GreyStaysGreyAtEverySaturation) {
    for (int saturation = 0; saturation < 256; ++saturation) {
        for (int x = 0; x < 256; ++x) {
            const auto grey = static_cast<std::uint8_t>(x);
            for (const int threshold : {0, x / 2, x}) {
                Adjustments adj = WithGains(static_cast<std::uint8_t>(saturation), 128);
                adj.Threshold = static_cast<std::uint8_t>(threshold);
                const Rgb out = Adjust({grey, grey, grey}, adj);
                if (out != Rgb{grey, grey, grey}) {
                    FAIL() << "grey " << x << " saturation " << saturation << " threshold "
                           << threshold << " gave " << int{out[0]};
                }
            }
        }
    }
}

// A fixed seed gives every run the same sequence, so a failure reproduces. Byte keeps the top
// eight bits of each 32-bit output.
class RandomInputs {
  public:
    std::uint8_t Byte() { return static_cast<std::uint8_t>(engine_() >> 24); }
    ChannelAverages Averages() { return {Byte(), Byte(), Byte()}; }
    Adjustments Any() {
        return {.Saturation = Byte(),
                .Brightness = Byte(),
                .RedGain = Byte(),
                .GreenGain = Byte(),
                .BlueGain = Byte(),
                .Threshold = Byte()};
    }

  private:
    std::mt19937 engine_{12345};
};

// In the reference steps the shift is never negative, so a zero gain leaves 0 minus the shift,
// which ends at 0. i % 3 rotates which gain is cleared.
TEST(AdjustColour, FullDimmingAndZeroGainsSwitchChannelsOff) {
    RandomInputs random;
    for (int i = 0; i < 200000; ++i) {
        const ChannelAverages averages = random.Averages();
        Adjustments adj = random.Any();
        adj.Brightness = 255;
        ASSERT_EQ(Adjust(averages, adj), (Rgb{0, 0, 0}));

        adj = random.Any();
        const int channel = i % 3;
        (channel == 0 ? adj.RedGain : channel == 1 ? adj.GreenGain : adj.BlueGain) = 0;
        ASSERT_EQ(Adjust(averages, adj)[channel], 0) << "channel " << channel;
    }
}

// The same steps in floating point, rounded to nearest with ties to even by the FPU.
Rgb FloatReference(ChannelAverages averages, const Adjustments& adj) {
    const double a[3] = {static_cast<double>(averages.red), static_cast<double>(averages.green),
                         static_cast<double>(averages.blue)};
    const double gain[3] = {static_cast<double>(adj.RedGain), static_cast<double>(adj.GreenGain),
                            static_cast<double>(adj.BlueGain)};
    const int grey = (averages.red + averages.green + averages.blue) / 3;
    double boosted[3];
    for (int c = 0; c < 3; ++c) {
        // nearbyint follows the current rounding mode, which the caller sets to nearest with ties
        // to even.
        boosted[c] = std::nearbyint(a[c] + a[c] * adj.Saturation / 128.0);
    }
    // The shift is how far boosting raised the truncated mean above grey. Subtracting it from
    // every channel can send weak channels negative.
    const int shift = static_cast<int>(boosted[0] + boosted[1] + boosted[2]) / 3 - grey;
    Rgb out{};
    for (int c = 0; c < 3; ++c) {
        const double gained = std::nearbyint(boosted[c] * gain[c] / 128.0) - shift;
        // Dimming rounds a non-negative value up; a negative one ends as 0 anyway.
        const double dimmed =
            gained < 0 ? -1.0 : std::ceil(gained * (255.0 - adj.Brightness) / 255.0);
        // Clamping above 255 comes before the threshold test. The -1 that marks a negative value
        // is below every threshold, so it becomes 0.
        out[c] = dimmed > 255             ? 255
                 : dimmed < adj.Threshold ? 0
                                          : static_cast<std::uint8_t>(dimmed);
    }
    return out;
}

TEST(AdjustColour, AgreesWithFloatingPointReference) {
    const int savedRounding = std::fegetround();
    // The ties in the reference depend on round-to-nearest, so the test stops if that mode cannot
    // be set.
    ASSERT_EQ(std::fesetround(FE_TONEAREST), 0);
    RandomInputs random;
    for (int i = 0; i < 2000000; ++i) {
        const ChannelAverages averages = random.Averages();
        const Adjustments adj = random.Any();
        const Rgb expected = FloatReference(averages, adj);
        const Rgb actual = Adjust(averages, adj);
        if (actual != expected) {
            // FAIL returns from the test, so the caller's rounding mode is restored first, as at
            // the normal end.
            std::fesetround(savedRounding);
            FAIL() << "averages " << int{averages.red} << "," << int{averages.green} << ","
                   << int{averages.blue} << " saturation " << int{adj.Saturation} << " brightness "
                   << int{adj.Brightness} << " gains " << int{adj.RedGain} << ","
                   << int{adj.GreenGain} << "," << int{adj.BlueGain} << " threshold "
                   << int{adj.Threshold};
        }
    }
    std::fesetround(savedRounding);
}

// ---------------------------------------------------------------------------------------------
// Averaging blocks of pixels

// A heap buffer of exactly the bytes a block may read, so that the sanitizer build catches
// any read past them.
struct Pixels {
    explicit Pixels(std::size_t size) : bytes(std::make_unique<std::uint8_t[]>(size)) {}
    std::unique_ptr<std::uint8_t[]> bytes;
};

TEST(ReduceBlock, SinglePixelGivesItsChannelsInRedGreenBlueOrder) {
    Pixels pixel(3);
    pixel.bytes[0] = 10;  // blue
    pixel.bytes[1] = 20;  // green
    pixel.bytes[2] = 30;  // red
    std::uint8_t out[5] = {0x55, 0x55, 0x55, 0x55, 0x55};
    // The fields are the first byte, the row stride in bytes, the width and height in pixels, and
    // the format.
    ReduceBlock({pixel.bytes.get(), 3, 1, 1, PixelFormat::Bgr24}, Neutral, out);
    EXPECT_EQ(out[0], 30);
    EXPECT_EQ(out[1], 20);
    EXPECT_EQ(out[2], 10);
    EXPECT_EQ(out[3], 0x55);  // nothing past the three bytes
    EXPECT_EQ(out[4], 0x55);
}

TEST(ReduceBlock, AveragesThenAdjusts) {
    // Two pixels averaging 200, 100, 50 (red 199 and 201; green 100; blue 49 and 51).
    Pixels pixels(6);
    const std::uint8_t bgr[6] = {49, 100, 199, 51, 100, 201};
    std::memcpy(pixels.bytes.get(), bgr, sizeof bgr);
    Adjustments adj = WithGains(64, 128);
    adj.Brightness = 51;
    adj.Threshold = 20;
    std::uint8_t out[3] = {};
    // The averages truncate to 200, 100, 50, so the worked example's 193, 73, 0 is expected.
    ReduceBlock({pixels.bytes.get(), 6, 2, 1, PixelFormat::Bgr24}, adj, out);
    EXPECT_EQ((Rgb{out[0], out[1], out[2]}), (Rgb{193, 73, 0}));
}

TEST(AverageBlock, Truncates) {
    Pixels pixels(6);
    // Each channel sums to 255 over two pixels, and 255 / 2 truncates 127.5 to 127.
    const std::uint8_t bgr[6] = {0, 255, 0, 255, 0, 255};
    std::memcpy(pixels.bytes.get(), bgr, sizeof bgr);
    const ChannelAverages averages =
        AverageBlock({pixels.bytes.get(), 6, 2, 1, PixelFormat::Bgr24});
    EXPECT_EQ(averages.red, 127);
    EXPECT_EQ(averages.green, 127);
    EXPECT_EQ(averages.blue, 127);
}

// A 3 x 2 block with rows padded to 12 bytes; the padding holds 0xAA and must not count.
// Stored top-down (positive stride) or bottom-up (negative stride, as device-independent
// bitmaps usually are).
TEST(AverageBlock, ReadsOnlyThePixelsOfPaddedRowsInEitherDirection) {
    const std::uint8_t top[9] = {1, 10, 100, 2, 20, 110, 3, 30, 120};
    const std::uint8_t bottom[9] = {4, 40, 130, 5, 50, 140, 6, 60, 150};
    constexpr std::ptrdiff_t stride = 12;
    constexpr std::size_t size = stride + 9;  // the last row in memory has no padding
    for (const bool bottomUp : {false, true}) {
        Pixels buffer(size);
        std::memset(buffer.bytes.get(), 0xAA, size);
        std::memcpy(buffer.bytes.get(), bottomUp ? bottom : top, 9);
        std::memcpy(buffer.bytes.get() + stride, bottomUp ? top : bottom, 9);
        // Bottom-up stores the bottom row first and starts the block at the later row, so a stride
        // of -12 steps back to it.
        const PixelBlock block =
            bottomUp ? PixelBlock{buffer.bytes.get() + stride, -stride, 3, 2, PixelFormat::Bgr24}
                     : PixelBlock{buffer.bytes.get(), stride, 3, 2, PixelFormat::Bgr24};
        const ChannelAverages averages = AverageBlock(block);
        EXPECT_EQ(averages.red, 125) << bottomUp;   // 750 / 6
        EXPECT_EQ(averages.green, 35) << bottomUp;  // 210 / 6
        EXPECT_EQ(averages.blue, 3) << bottomUp;    // 21 / 6
    }
}

TEST(AverageBlock, SumsDoNotOverflowOnLargeBlocks) {
    // 4200 x 4200 white pixels: 255 times the pixel count exceeds 32 bits.
    constexpr std::uint16_t side = 4200;
    // 4200 * 4200 = 17,640,000 pixels, and 255 times that is 4,498,200,000, past the 4,294,967,295
    // an unsigned 32-bit sum can hold.
    constexpr std::size_t rowBytes = 3 * std::size_t{side};
    Pixels white(rowBytes * side);
    std::memset(white.bytes.get(), 0xFF, rowBytes * side);
    std::uint8_t out[3] = {};
    ReduceBlock(
        {white.bytes.get(), static_cast<std::ptrdiff_t>(rowBytes), side, side, PixelFormat::Bgr24},
        Neutral, out);
    EXPECT_EQ((Rgb{out[0], out[1], out[2]}), (Rgb{255, 255, 255}));
}

// 4-byte pixels: blue, green, red, then a byte that is never part of the colour. The worked
// example's two pixels (averages 200, 100, 50), a single pixel, and a 3 x 2 block with padded
// rows in either direction, with 0xFF or junk in every unused byte and 0xAA in the padding.
TEST(ReduceBlock, FourBytePixelsIgnoreTheirFourthByte) {
    Adjustments example = WithGains(64, 128);
    example.Brightness = 51;
    example.Threshold = 20;
    // Each fourth-byte value is tried, so any effect of that byte on the result would show.
    for (const std::uint8_t unused : {0x00, 0xFF, 0x5A}) {
        Pixels single(4);
        const std::uint8_t bgrx[4] = {10, 20, 30, unused};
        std::memcpy(single.bytes.get(), bgrx, sizeof bgrx);
        std::uint8_t out[3] = {};
        ReduceBlock({single.bytes.get(), 4, 1, 1, PixelFormat::Bgrx32}, Neutral, out);
        EXPECT_EQ((Rgb{out[0], out[1], out[2]}), (Rgb{30, 20, 10})) << int{unused};

        Pixels pair(8);
        const std::uint8_t pairBytes[8] = {49, 100, 199, unused, 51, 100, 201, 0xFF};
        std::memcpy(pair.bytes.get(), pairBytes, sizeof pairBytes);
        ReduceBlock({pair.bytes.get(), 8, 2, 1, PixelFormat::Bgrx32}, example, out);
        EXPECT_EQ((Rgb{out[0], out[1], out[2]}), (Rgb{193, 73, 0})) << int{unused};
    }

    const std::uint8_t top[12] = {1, 10, 100, 0xFF, 2, 20, 110, 0x17, 3, 30, 120, 0xFF};
    const std::uint8_t bottom[12] = {4, 40, 130, 0xC3, 5, 50, 140, 0xFF, 6, 60, 150, 0x01};
    constexpr std::ptrdiff_t stride = 16;
    constexpr std::size_t size = stride + 12;  // the last row in memory has no padding
    for (const bool bottomUp : {false, true}) {
        Pixels buffer(size);
        std::memset(buffer.bytes.get(), 0xAA, size);
        std::memcpy(buffer.bytes.get(), bottomUp ? bottom : top, 12);
        std::memcpy(buffer.bytes.get() + stride, bottomUp ? top : bottom, 12);
        const PixelBlock block =
            bottomUp ? PixelBlock{buffer.bytes.get() + stride, -stride, 3, 2, PixelFormat::Bgrx32}
                     : PixelBlock{buffer.bytes.get(), stride, 3, 2, PixelFormat::Bgrx32};
        const ChannelAverages averages = AverageBlock(block);
        EXPECT_EQ(averages.red, 125) << bottomUp;   // 750 / 6
        EXPECT_EQ(averages.green, 35) << bottomUp;  // 210 / 6
        EXPECT_EQ(averages.blue, 3) << bottomUp;    // 21 / 6
        const ChannelSums sums = SumBlock(block);
        EXPECT_EQ(sums, SumBlockReference(block)) << bottomUp;
        EXPECT_EQ(sums, (ChannelSums{750, 210, 21})) << bottomUp;
        // The same bytes as red, green, blue, unused (an RGBx video frame read where it lies):
        // the first and third byte trade places, with every kernel.
        PixelBlock redFirst = block;
        redFirst.format = PixelFormat::Rgbx32;
        // Each listed kernel is called explicitly and must give the same swapped sums.
        for (const SumKernel kernel : {SumKernel::Portable, SumKernel::Sse2, SumKernel::Avx2}) {
            EXPECT_EQ(SumBlock(redFirst, kernel), (ChannelSums{21, 210, 750}))
                << bottomUp << " " << SumKernelName(kernel);
        }
        EXPECT_EQ(SumBlockReference(redFirst), (ChannelSums{21, 210, 750})) << bottomUp;
        std::uint8_t out[3] = {};
        ReduceBlock(redFirst, Neutral, out);
        // Neutral settings pass the averages through, so sums of 21, 210 and 750 over six pixels
        // give 3, 35, 125.
        EXPECT_EQ((Rgb{out[0], out[1], out[2]}), (Rgb{3, 35, 125})) << bottomUp;
    }
}

TEST(ReduceBlock, EmptyBlockSendsBlackAndReadsNothing) {
    // Each block has a null pointer and a zero width or height, so any read would fault.
    // ReduceBlock must still overwrite the 0x55 fill with black, even at full saturation and gain.
    const PixelBlock empty[] = {
        {nullptr, 0, 0, 0, PixelFormat::Bgr24},  {nullptr, 0, 0, 7, PixelFormat::Bgr24},
        {nullptr, 0, 7, 0, PixelFormat::Bgr24},  {nullptr, 0, 0, 0, PixelFormat::Bgrx32},
        {nullptr, 0, 0, 7, PixelFormat::Bgrx32}, {nullptr, 0, 7, 0, PixelFormat::Bgrx32}};
    for (const PixelBlock& block : empty) {
        const ChannelAverages averages = AverageBlock(block);
        EXPECT_EQ(averages.red, 0);
        EXPECT_EQ(averages.green, 0);
        EXPECT_EQ(averages.blue, 0);
        std::uint8_t out[3] = {0x55, 0x55, 0x55};
        ReduceBlock(block, WithGains(255, 255), out);
        EXPECT_EQ((Rgb{out[0], out[1], out[2]}), (Rgb{0, 0, 0}));
    }
}

}  // namespace
}  // namespace halo
