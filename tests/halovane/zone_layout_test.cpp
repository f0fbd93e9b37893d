/*
 * Checks how a zone's percentage settings become pixel counts, and the zone layout built from
 * them. ScreenFactor turns a screen size into a per-percent factor; ScaledPercent multiplies a
 * percentage by that factor, truncates, and keeps the low 16 bits. The tests pin known sizes and
 * wrap-around, then compare every 16-bit screen size and many random factors with an exact 128-bit
 * rational reference. That reference rounds the quotient or product to 64 significant bits before
 * the 53-bit store or the truncation. On x87 hardware the same results are checked against the
 * unit itself. Finally the zone table's slots are checked, along with the order, axis and failure
 * behaviour of LayoutZones.
 */
#include "halovane/zone_layout.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace halo {
namespace {

// Exposes the exact IEEE bit pattern, so two doubles compare bit for bit rather than by value.
std::uint64_t Bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// The sign of factor x 100 - screen, computed exactly (for factors near screen / 100).
int CompareWithQuotient(double factor, std::uint32_t screen) {
    int exp = 0;
    // frexp gives a mantissa in [0.5, 1); scaling it by 2^53 yields the full 53-bit integer
    // significand, and the factor then equals significand times 2^(exp - 53).
    const auto significand = static_cast<std::uint64_t>(std::ldexp(std::frexp(factor, &exp), 53));
    const int shift = 53 - exp;  // factor = significand / 2^shift
    // Both sides must fit in 64 bits. For 1920 the factor is about 19.2 with exp 5, so shift is 48
    // and 11 + 48 stays below 64. The significand times 100 stays below 2^60.
    EXPECT_TRUE(shift > 0 && std::bit_width(screen) + shift < 64) << factor;
    const std::uint64_t lhs = significand * 100;
    const std::uint64_t rhs = std::uint64_t{screen} << shift;
    return lhs < rhs ? -1 : (lhs > rhs ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Screen factor and scaled percentage

TEST(ScreenFactor, StoresTheDoublesNearestToTheQuotient) {
    // 1920 / 100 has no exact double, and the nearest one lies just below 19.2; for 1080 the
    // nearest lies just above 10.8.
    EXPECT_EQ(Bits(ScreenFactor(1920)), 0x4033333333333333u);  // 19.199999999999999289...
    EXPECT_EQ(Bits(ScreenFactor(1080)), 0x402599999999999Au);  // 10.800000000000000710...
    // Multiples of 25 divide by 100 to a fraction whose denominator is a power of two, so 1600,
    // 900, 25, 0 and 100 give exact factors.
    EXPECT_EQ(ScreenFactor(1600), 16.0);
    EXPECT_EQ(ScreenFactor(900), 9.0);
    EXPECT_EQ(ScreenFactor(25), 0.25);
    EXPECT_EQ(ScreenFactor(0), 0.0);
    EXPECT_EQ(ScreenFactor(100), 1.0);
    // Here the factor is compared with the compiler's own nearest double for the literal.
    EXPECT_EQ(ScreenFactor(1), 0.01);
    EXPECT_EQ(ScreenFactor(65535), 655.35);
}

// One expectation: percent of screen, after truncation and the 16-bit wrap.
struct ScaleCase {
    std::uint32_t screen;
    std::uint16_t percent;
    std::uint16_t expected;
};

TEST(ScaledPercent, KnownScreenSizes) {
    const ScaleCase cases[] = {
        // 1920: the factor lies below 19.2, so whole products lose a pixel.
        {1920, 50, 959},
        {1920, 5, 95},
        {1920, 25, 479},
        {1920, 75, 1439},
        {1920, 100, 1919},
        {1920, 150, 2879},
        {1920, 33, 633},
        {1920, 1, 19},
        {1920, 0, 0},
        {1920, 3414, 12},      // 65548 keeps its low 16 bits
        {1920, 65535, 13087},  // 1258272 - 1, low 16 bits
        // 1080: the factor lies above 10.8, nothing is lost.
        {1080, 50, 540},
        {1080, 100, 1080},
        {1080, 150, 1620},
        {1080, 1, 10},
        // 1366 x 768 loses the pixel on the height.
        {768, 25, 191},
        {768, 50, 383},
        {768, 75, 575},
        {768, 100, 767},
        {1366, 50, 683},
        {1366, 100, 1366},
    };
    // For example, 3414 x 19.2 = 65548.8 truncates to 65548, and 65548 - 65536 leaves 12.
    for (const ScaleCase& c : cases) {
        EXPECT_EQ(ScaledPercent(c.percent, ScreenFactor(c.screen)), c.expected)
            << c.percent << "% of " << c.screen;
    }
    // The extended-precision product matters: in double precision 50 x 19.2 comes out as 960.
    EXPECT_EQ(50 * ScreenFactor(1920), 960.0);
}

// With exact factors every product is a whole number. 16 x v overflows 16 bits for v above 4095,
// so both sides wrap through the same uint16_t cast. The loop covers all 65536 percentages.
TEST(ScaledPercent, ExactFactorsScaleEveryPercentageExactly) {
    const double width = ScreenFactor(1600);
    const double height = ScreenFactor(900);
    for (std::uint32_t v = 0; v <= 0xFFFF; ++v) {
        const auto percent = static_cast<std::uint16_t>(v);
        ASSERT_EQ(ScaledPercent(percent, width), static_cast<std::uint16_t>(16 * v)) << v;
        ASSERT_EQ(ScaledPercent(percent, height), static_cast<std::uint16_t>(9 * v)) << v;
    }
}

TEST(ScaledPercent, OddFactors) {
    // NaN, infinity and either zero all give 0.
    EXPECT_EQ(ScaledPercent(100, std::nan("")), 0);
    EXPECT_EQ(ScaledPercent(100, INFINITY), 0);
    EXPECT_EQ(ScaledPercent(100, 0.0), 0);
    EXPECT_EQ(ScaledPercent(100, -0.0), 0);
    // 3 x -2.5 = -7.5 truncates to -7, which wraps to 65529.
    EXPECT_EQ(ScaledPercent(3, -2.5), static_cast<std::uint16_t>(-7));  // truncated toward zero
    EXPECT_EQ(ScaledPercent(2, 1e300), 0);                              // a multiple of 2^16
    // 65535 x 2^20 is a multiple of 2^16, so its low bits are zero. The next two lines give
    // products just below 1 and just below 2.
    EXPECT_EQ(ScaledPercent(0xFFFF, 0x1p20), 0);
    EXPECT_EQ(ScaledPercent(0xFFFF, 0x1p-20), 0);
    EXPECT_EQ(ScaledPercent(0xFFFF, 0x1p-15), 1);
    EXPECT_EQ(ScaledPercent(1, 0x1p-1074), 0);  // the smallest subnormal
    // 65535 x 65536.5 = 65535 x 65536 + 32767.5; truncation and the 16-bit wrap leave 32767.
    EXPECT_EQ(ScaledPercent(0xFFFF, 65536.0 + 0.5), 0x7FFF);
    // Products of 69 bits lying 2^-53 and 2^-49 (a tie) below a whole number round up to it;
    // one of 68 bits, 2^-49 below, is exact in 64 bits and truncates.
    EXPECT_EQ(ScaledPercent(40001, 0x1.a674148e68c3fp-1), 33005);
    EXPECT_EQ(ScaledPercent(65533, 0x1.bda138e3aaab0p-1), 57038);
    EXPECT_EQ(ScaledPercent(65535, 0x1.0001000100010p-1), 32767);
}

// Among the usual screen sizes, those whose factor lies below S / 100 turn every whole product
// V x S / 100 (V > 0) into that number minus 1; the others truncate the exact product.
TEST(ScaledPercent, UsualScreenSizesFollowTheWholeProductRule) {
    // Sizes whose stored factor lies below S / 100. CompareWithQuotient confirms each side of the
    // split before the sweep.
    const std::uint32_t below[] = {480, 768, 960, 1152, 1360, 1536, 1920, 3440, 3840};
    const std::uint32_t aboveOrExact[] = {600,  640,  720,  800,  864,  900,  1024, 1050,
                                          1080, 1200, 1280, 1366, 1400, 1440, 1600, 1680,
                                          2048, 2160, 2560, 2880, 4096, 5120};
    // Runs all 65536 percentages against integer arithmetic. For example, 50% of 1920 is exactly
    // 96000 / 100 = 960, and a losing size yields 959.
    auto check = [](std::uint32_t screen, bool losesPixel) {
        const double factor = ScreenFactor(screen);
        EXPECT_EQ(CompareWithQuotient(factor, screen) < 0, losesPixel) << screen;
        for (std::uint32_t v = 0; v <= 0xFFFF; ++v) {
            const std::uint64_t exact = std::uint64_t{v} * screen;
            std::uint64_t expected = exact / 100;
            // Only whole products drop by one; a product with a fractional part truncates to the
            // same floor as the exact value.
            if (losesPixel && v > 0 && exact % 100 == 0) {
                --expected;
            }
            ASSERT_EQ(ScaledPercent(static_cast<std::uint16_t>(v), factor),
                      static_cast<std::uint16_t>(expected))
                << v << "% of " << screen;
        }
    };
    for (const std::uint32_t screen : below) {
        check(screen, true);
    }
    for (const std::uint32_t screen : aboveOrExact) {
        check(screen, false);
    }
}

// Factors below 2^11 with random significands, and percentages with random bits.
[[maybe_unused]] double RandomFactor(std::mt19937_64& random) {
    // The top 53 bits of a random word become a significand with its leading bit forced on.
    const std::uint64_t bits = random();
    const auto significand = static_cast<double>((bits >> 11) | (std::uint64_t{1} << 52));
    // Exponents from -45 to -62 place the factor between 2^-10 and 2^8. That range keeps
    // ReferenceScaled's exponent check satisfied.
    return std::ldexp(significand, -45 - static_cast<int>(bits % 18));
}

// ---------------------------------------------------------------------------------------------
// Exact reference: rational arithmetic on 128-bit integers, by division rather than by the
// bit-serial steps of the code under test.

#ifdef __SIZEOF_INT128__

__extension__ typedef unsigned __int128 U128;

// Significant bits in a 128-bit value, with 0 for zero.
int BitLength(U128 value) {
    const auto hi = static_cast<std::uint64_t>(value >> 64);
    return hi != 0 ? 64 + std::bit_width(hi) : std::bit_width(static_cast<std::uint64_t>(value));
}

// m * 2^exp
struct Binary {
    // Integer significand, exactly `bits` wide after RoundQuotient.
    U128 m;
    // Power of two applied to m.
    int exp;
};

// num / den rounded to `bits` significant bits, to nearest with ties to even.
Binary RoundQuotient(U128 num, U128 den, int bits) {
    int exp = 0;
    // Scale so that 2^(bits-1) <= num / den < 2^bits.
    const int shift = bits - 1 - (BitLength(num) - BitLength(den));
    // Only one side is shifted, so both stay integers; exp records the scaling. For 1920 / 100 at
    // 53 bits, the lengths are 11 and 7, so shift is 52 - 4 = 48.
    if (shift > 0) {
        num <<= shift;
    } else {
        den <<= -shift;
    }
    exp -= shift;
    const U128 low = U128{1} << (bits - 1);
    // Bit lengths alone can leave the quotient one bit short; doubling the numerator restores it.
    if (num / den < low) {
        num <<= 1;
        --exp;
    }
    U128 q = num / den;
    const U128 r = num % den;
    // Round half to even: up when the remainder exceeds half the divisor, or equals it with an odd
    // quotient.
    if (2 * r > den || (2 * r == den && (q & 1) != 0)) {
        ++q;
    }
    // An all-ones quotient that rounds up carries to 2^bits. Halving is exact because the low bit
    // is zero, and exp absorbs the shift.
    if (q == (U128{1} << bits)) {
        q >>= 1;
        ++exp;
    }
    return {q, exp};
}

// Rounds twice, first to a 64-bit quotient and then that result to 53 bits, which is the path of
// an extended-precision divide stored as a double.
double ReferenceFactor(std::uint32_t screen) {
    const Binary extended = RoundQuotient(screen, 100, 64);
    // A divisor of 1 makes this a pure rounding of the 64-bit significand.
    const Binary stored = RoundQuotient(extended.m, 1, 53);
    return std::ldexp(static_cast<double>(static_cast<std::uint64_t>(stored.m)),
                      extended.exp + stored.exp);
}

// One rounding straight to 53 bits, to show the double rounding lands on the same double.
double NearestDouble(std::uint32_t screen) {
    const Binary nearest = RoundQuotient(screen, 100, 53);
    return std::ldexp(static_cast<double>(static_cast<std::uint64_t>(nearest.m)), nearest.exp);
}

// Models an extended-precision product of percent and factor, truncated to an integer and then to
// 16 bits.
std::uint16_t ReferenceScaled(std::uint16_t percent, double factor) {
    if (percent == 0) {
        return 0;
    }
    // factor = significand * 2^exp, read from the IEEE fields.
    const std::uint64_t bits = Bits(factor);
    const int field = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1}
                                                                                    << 52;
    // 1075 is the exponent bias 1023 plus the 52 fraction bits, so factor equals significand times
    // 2^exp.
    const int exp = field - 1075;
    // The factor must be normal and below 2^53, with 2^-exp small enough to shift within 128 bits.
    EXPECT_TRUE(field != 0 && exp > -120 && exp < 0) << factor;
    // The exact product needs at most 69 bits, so it fits in 128 bits before rounding to 64
    // significant bits.
    const Binary product = RoundQuotient(U128{significand} * percent, U128{1} << -exp, 64);
    // Shifting drops the fraction, which truncates toward zero like the cast in the code under
    // test.
    const U128 whole = product.exp >= 0 ? product.m << product.exp : product.m >> -product.exp;
    // The cast keeps only the low 16 bits, matching ScaledPercent's wrap.
    return static_cast<std::uint16_t>(whole);
}

TEST(ScaledPercent, MatchesExactReferenceForEveryScreenSize) {
    const std::uint16_t fixedPercents[] = {1,   2,    3,    5,     7,     10,    25,   33,
                                           50,  66,   75,   99,    100,   101,   150,  255,
                                           999, 1000, 3414, 32768, 40000, 65535, 65534};
    std::mt19937 random(20240611);
    for (std::uint32_t screen = 1; screen <= 0xFFFF; ++screen) {
        const double factor = ScreenFactor(screen);
        ASSERT_EQ(Bits(factor), Bits(ReferenceFactor(screen))) << screen;
        // Below 2^16 the double rounding never moves the factor off the nearest double.
        ASSERT_EQ(Bits(factor), Bits(NearestDouble(screen))) << screen;
        // The factor equals S / 100 exactly only when S is a multiple of 25.
        ASSERT_EQ(CompareWithQuotient(factor, screen) == 0, screen % 25 == 0) << screen;

        ASSERT_EQ(ScaledPercent(0, factor), 0);
        for (const std::uint16_t percent : fixedPercents) {
            ASSERT_EQ(ScaledPercent(percent, factor), ReferenceScaled(percent, factor))
                << percent << "% of " << screen;
        }
        // Four random 16-bit percentages per size, taken from the top half of each 32-bit draw.
        for (int i = 0; i < 4; ++i) {
            const auto percent = static_cast<std::uint16_t>(random() >> 16);
            ASSERT_EQ(ScaledPercent(percent, factor), ReferenceScaled(percent, factor))
                << percent << "% of " << screen;
        }
    }
}

TEST(ScaledPercent, MatchesExactReferenceForArbitraryFactors) {
    std::mt19937_64 random(99);
    for (int i = 0; i < 300000; ++i) {
        const double factor = RandomFactor(random);
        // Shifting by 48 to 63 leaves 16 down to 1 random bits, so small percentages are drawn as
        // often as large ones.
        const auto percent = static_cast<std::uint16_t>(random() >> (48 + i % 16));
        ASSERT_EQ(ScaledPercent(percent, factor), ReferenceScaled(percent, factor))
            << percent << " x " << factor;
    }
}

// Above 2^16 the check is against the double-rounded reference only, not the nearest double.
TEST(ScreenFactor, MatchesExactReferenceAboveSixteenBits) {
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i) {
        const std::uint32_t screen = random();
        ASSERT_EQ(Bits(ScreenFactor(screen)), Bits(ReferenceFactor(screen))) << screen;
    }
    ASSERT_EQ(Bits(ScreenFactor(0xFFFFFFFFu)), Bits(ReferenceFactor(0xFFFFFFFFu)));
}

#endif  // __SIZEOF_INT128__

// Where long double is the x87 extended format, the plain extended-precision computation must
// agree bit for bit.
#if LDBL_MANT_DIG == 64

bool ExtendedPrecisionInEffect() {
    // volatile keeps the sum from being folded at compile time. 1 + LDBL_EPSILON differs from 1
    // only when the x87 precision control keeps all 64 significand bits.
    volatile long double one = 1.0L;
    volatile long double epsilon = LDBL_EPSILON;
    volatile long double sum = one + epsilon;
    return sum != one;
}

TEST(ScaledPercent, MatchesExtendedPrecisionHardware) {
    if (!ExtendedPrecisionInEffect()) {
        GTEST_SKIP() << "the x87 unit is not set to 64-bit precision";
    }
    const std::uint16_t percents[] = {1,  3,   5,   10,   25,   33,    50,    75,
                                      99, 100, 101, 1000, 3414, 32768, 65535, 12345};
    for (std::uint32_t screen = 1; screen <= 0xFFFF; ++screen) {
        // Routing through volatile long double forces the divide into extended precision before
        // the value is narrowed to double.
        volatile long double size = screen;
        volatile long double quotient = size / 100.0L;
        const double factor = static_cast<double>(quotient);
        ASSERT_EQ(Bits(ScreenFactor(screen)), Bits(factor)) << screen;
        for (const std::uint16_t percent : percents) {
            volatile long double product = static_cast<long double>(percent) * factor;
            // Truncating to a 64-bit integer first, then to 16 bits, gives the expected wrap.
            const auto expected = static_cast<std::uint16_t>(static_cast<std::uint64_t>(product));
            ASSERT_EQ(ScaledPercent(percent, factor), expected) << percent << "% of " << screen;
        }
    }
    std::mt19937_64 random(5);
    for (int i = 0; i < 300000; ++i) {
        const double factor = RandomFactor(random);
        const auto percent = static_cast<std::uint16_t>(random() >> (48 + i % 16));
        volatile long double product = static_cast<long double>(percent) * factor;
        const auto expected = static_cast<std::uint16_t>(static_cast<std::uint64_t>(product));
        ASSERT_EQ(ScaledPercent(percent, factor), expected) << percent << " x " << factor;
    }
}

#endif  // LDBL_MANT_DIG == 64

// ---------------------------------------------------------------------------------------------
// Zone table and layout

TEST(ZoneTable, SlotsAndOffsetsFollowTheFrameFormat) {
    const char* const stems[] = {"Right", "Left",    "Top",     "Bottom", "Right1",
                                 "Left1", "Top1",    "Bottom1", "Right2", "Left2",
                                 "Top2",  "Bottom2", "Right3",  "Left3"};
    for (std::size_t i = 0; i < ZoneCount; ++i) {
        EXPECT_EQ(ZoneTable[i].Stem, stems[i]);
        // Slots are 1-based table positions.
        EXPECT_EQ(ZoneTable[i].Slot, i + 1);
        // Slot 1 starts at offset 1 and slot 14 at offset 40; each zone takes three bytes after a
        // byte-0 header.
        EXPECT_EQ(ZoneTable[i].SlotOffset, 3 * (i + 1) - 2);
    }
}

// Key order groups the zones by side, Left through Bottom, which differs from the slot order of
// ZoneTable.
const char* const KeyOrderStems[] = {"Left",   "Left1",  "Left2",   "Left3",  "Right",
                                     "Right1", "Right2", "Right3",  "Top",    "Top1",
                                     "Top2",   "Bottom", "Bottom1", "Bottom2"};

TEST(LayoutZones, ReadsTheKeysInKeyOrderAndDefaultsGiveOnePercent) {
    std::vector<std::string> keysRead;
    std::array<ZoneRect, ZoneCount> rects{};
    LayoutZones(
        1920, 1080,
        [&](std::string_view key) {
            keysRead.emplace_back(key);
            // 1% scales to 19 on the 1920 width (19.2 truncated) and to 10 on the 1080 height
            // (10.8 truncated).
            return std::uint16_t{1};  // every key missing
        },
        rects);

    std::vector<std::string> expected;
    for (const char* stem : KeyOrderStems) {
        for (const char* suffix : {"_X", "_Y", "_W", "_H"}) {
            expected.push_back(std::string(stem) + suffix);
        }
    }
    EXPECT_EQ(keysRead, expected);
    for (const ZoneRect& rect : rects) {
        EXPECT_EQ(rect.X, 19);
        EXPECT_EQ(rect.Y, 10);
        EXPECT_EQ(rect.W, 19);
        EXPECT_EQ(rect.H, 10);
    }
}

TEST(LayoutZones, ScalesEachKeyWithItsOwnAxisIntoItsZonesSlot) {
    const std::map<std::string, std::uint16_t, std::less<>> values = {
        {"Left_X", 50},     {"Left_Y", 50}, {"Top_W", 100},     {"Bottom_H", 100},
        {"Top1_X", 10},     {"Top1_Y", 10}, {"Top1_W", 10},     {"Top1_H", 10},
        {"Right3_W", 3414}, {"Left3_H", 0}, {"Bottom2_X", 150}, {"Right_Y", 65535},
    };
    std::array<ZoneRect, ZoneCount> rects{};
    LayoutZones(
        1920, 1080,
        [&](std::string_view key) {
            const auto found = values.find(key);
            return found != values.end() ? found->second : std::uint16_t{1};
        },
        rects);

    // Left holds slot 2, so its rectangle is at index 1.
    const ZoneRect& left = rects[1];
    EXPECT_EQ(left.X, 959);
    EXPECT_EQ(left.Y, 540);
    EXPECT_EQ(rects[2].W, 1919);  // Top
    EXPECT_EQ(rects[3].H, 1080);  // Bottom
    const ZoneRect& top1 = rects[6];
    // 10% of 1920 is the whole product 192, which loses a pixel; 10% of 1080 gives exactly 108.
    EXPECT_EQ(top1.X, 191);  // width factor: 192 - 1
    EXPECT_EQ(top1.Y, 108);  // height factor
    EXPECT_EQ(top1.W, 191);
    EXPECT_EQ(top1.H, 108);
    EXPECT_EQ(rects[12].W, 12);    // Right3
    EXPECT_EQ(rects[13].H, 0);     // Left3
    EXPECT_EQ(rects[11].X, 2879);  // Bottom2, past the right edge, unclamped
    // 65535 x 10.8 = 707778, written through the same 16-bit cast as the code under test.
    EXPECT_EQ(rects[0].Y, static_cast<std::uint16_t>(707778));  // Right, 65535 x 10.8
    EXPECT_EQ(rects[0].X, 19);
}

TEST(LayoutZones, ConversionErrorLeavesLaterFieldsUntouched) {
    std::array<ZoneRect, ZoneCount> rects{};
    auto lookup = [](std::string_view key) -> std::uint16_t {
        if (key == "Right_W") {
            throw std::invalid_argument("not a number");
        }
        return 50;
    };
    // Keys are read in KeyOrderStems order, and the throw on Right_W stops the layout there.
    EXPECT_THROW(LayoutZones(1600, 900, lookup, rects), std::invalid_argument);

    for (std::size_t slot = 1; slot <= ZoneCount; ++slot) {
        const ZoneRect& rect = rects[slot - 1];
        const std::string_view stem = ZoneTable[slot - 1].Stem;
        SCOPED_TRACE(std::string(stem));
        // Every Left zone comes before Right, so each is complete: 50% of 1600 is 800 and 50% of
        // 900 is 450.
        if (stem.starts_with("Left")) {
            EXPECT_EQ(rect.X, 800);
            EXPECT_EQ(rect.Y, 450);
            EXPECT_EQ(rect.W, 800);
            EXPECT_EQ(rect.H, 450);
        } else if (stem == "Right") {
            EXPECT_EQ(rect.X, 800);
            EXPECT_EQ(rect.Y, 450);
            EXPECT_EQ(rect.W, 0);
            EXPECT_EQ(rect.H, 0);
        } else {
            // Zones after Right in key order were never reached.
            EXPECT_EQ(rect.X, 0);
            EXPECT_EQ(rect.Y, 0);
            EXPECT_EQ(rect.W, 0);
            EXPECT_EQ(rect.H, 0);
        }
    }
}

}  // namespace
}  // namespace halo
