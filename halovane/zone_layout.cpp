#include "halovane/zone_layout.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace halo {

namespace {

constexpr bool TablesAgree() {
    std::array<bool, ZoneCount> seen{};
    for (std::size_t i = 0; i < ZoneCount; ++i) {
        const ZoneInfo& zone = ZoneTable[i];
        if (zone.Slot != i + 1 || zone.SlotOffset != 3 * zone.Slot - 2 ||
            zone.Stem.size() + 2 > MaxZoneKeyLength) {
            return false;
        }
        const std::uint8_t slot = ZoneKeyOrder[i];
        if (slot < 1 || slot > ZoneCount || seen[slot - 1]) {
            return false;
        }
        seen[slot - 1] = true;
    }
    return true;
}
static_assert(TablesAgree(), "zone table, key order and key length must agree");

constexpr std::uint64_t TopBit = std::uint64_t{1} << 63;

// Rounds the value m * 2^exp, whose 64-bit significand m has its top bit set, to a double:
// 53 bits, to nearest, ties to even.
double RoundToDouble(std::uint64_t m, int exp) {
    constexpr int dropBits = 64 - 53;
    constexpr std::uint64_t half = std::uint64_t{1} << (dropBits - 1);
    std::uint64_t kept = m >> dropBits;
    const std::uint64_t dropped = m & ((std::uint64_t{1} << dropBits) - 1);
    if (dropped > half || (dropped == half && (kept & 1) != 0)) {
        ++kept;  // may reach 2^53, which a double still holds exactly
    }
    return std::ldexp(static_cast<double>(kept), exp + dropBits);
}

// An unsigned integer of up to 128 bits.
struct Wide {
    std::uint64_t hi, lo;
};

// The exact product of a 53-bit significand and a 16-bit percentage (at most 69 bits).
Wide Multiply(std::uint64_t significand, std::uint16_t percent) {
    const std::uint64_t upper = (significand >> 32) * percent;
    const std::uint64_t lower = (significand & 0xFFFFFFFFu) * percent;
    const std::uint64_t lo = lower + (upper << 32);
    const std::uint64_t carry = lo < lower ? 1 : 0;
    return {(upper >> 32) + carry, lo};
}

int BitLength(const Wide& value) {
    return value.hi != 0 ? 64 + std::bit_width(value.hi) : std::bit_width(value.lo);
}

}  // namespace

double ScreenFactor(std::uint32_t screenSize) {
    if (screenSize == 0) {
        return 0.0;
    }
    // Binary long division of screenSize by 100 until the quotient has 64 significant bits;
    // the remainder then decides the rounding of the last bit.
    constexpr std::uint64_t divisor = 100;
    std::uint64_t m = screenSize / divisor;
    std::uint64_t remainder = screenSize % divisor;
    int exp = 0;
    while (m < TopBit) {
        remainder *= 2;
        m *= 2;
        if (remainder >= divisor) {
            remainder -= divisor;
            m |= 1;
        }
        --exp;
    }
    if (2 * remainder > divisor || (2 * remainder == divisor && (m & 1) != 0)) {
        ++m;
        if (m == 0) {  // rounded up to 2^64
            m = TopBit;
            ++exp;
        }
    }
    return RoundToDouble(m, exp);
}

std::uint16_t ScaledPercent(std::uint16_t percent, double factor) {
    if (!std::isfinite(factor) || factor == 0.0 || percent == 0) {
        return 0;
    }
    // factor = significand * 2^exp exactly, with a significand below 2^53.
    int frexpExp = 0;
    const double fraction = std::frexp(std::fabs(factor), &frexpExp);
    const auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    int exp = frexpExp - 53;

    // The exact product, rounded to 64 significant bits.
    const Wide product = Multiply(significand, percent);
    std::uint64_t m = product.lo;
    const int excess = BitLength(product) - 64;
    if (excess > 0) {
        const std::uint64_t dropMask = (std::uint64_t{1} << excess) - 1;
        const std::uint64_t half = std::uint64_t{1} << (excess - 1);
        const std::uint64_t dropped = product.lo & dropMask;
        m = (product.lo >> excess) | (product.hi << (64 - excess));
        exp += excess;
        if (dropped > half || (dropped == half && (m & 1) != 0)) {
            ++m;
            if (m == 0) {  // rounded up to 2^64
                m = TopBit;
                ++exp;
            }
        }
    }

    // Truncate m * 2^exp toward zero; only the low 16 bits of the integer are kept.
    std::uint64_t whole = 0;
    if (exp >= 0) {
        whole = exp < 64 ? m << exp : 0;
    } else {
        whole = -exp < 64 ? m >> -exp : 0;
    }
    const auto low = static_cast<std::uint16_t>(whole);
    return factor < 0 ? static_cast<std::uint16_t>(0u - low) : low;
}

void LayoutZones(std::uint32_t screenWidth, std::uint32_t screenHeight,
                 const std::function<std::uint16_t(std::string_view key)>& lookup,
                 std::array<ZoneRect, ZoneCount>& rects) {
    const double widthFactor = ScreenFactor(screenWidth);
    const double heightFactor = ScreenFactor(screenHeight);

    std::array<char, MaxZoneKeyLength> key{};
    for (const std::uint8_t slot : ZoneKeyOrder) {
        const ZoneInfo& zone = ZoneTable[slot - 1];
        ZoneRect& rect = rects[slot - 1];
        const std::array<std::uint16_t*, 4> fields = {&rect.X, &rect.Y, &rect.W, &rect.H};
        const std::array<double, 4> factors = {widthFactor, heightFactor, widthFactor,
                                               heightFactor};
        char* const suffixStart = std::copy(zone.Stem.begin(), zone.Stem.end(), key.data());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::string_view suffix = ZoneKeySuffixes[i];
            const char* const keyEnd = std::copy(suffix.begin(), suffix.end(), suffixStart);
            const std::uint16_t percent =
                lookup(std::string_view(key.data(), static_cast<std::size_t>(keyEnd - key.data())));
            *fields[i] = ScaledPercent(percent, factors[i]);
        }
    }
}

}  // namespace halo
