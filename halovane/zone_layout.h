#pragma once
// The 14 screen zones: their settings keys, their slots in the frame, and the conversion of the
// configured percentages into pixel rectangles.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace halo {

// A zone's rectangle in screen pixels.
struct ZoneRect {
    std::uint16_t X, Y, W, H;
};

inline constexpr std::size_t ZoneCount = 14;

struct ZoneInfo {
    std::string_view Stem;     // followed by a suffix of ZoneKeySuffixes, forms the zone's keys
    std::uint8_t Slot;         // 1 to 14, the zone's place in the frame
    std::uint16_t SlotOffset;  // 3 * Slot - 2: the frame offset of the zone's red byte
};

// The zones in slot order: ZoneTable[n - 1] is slot n.
inline constexpr std::array<ZoneInfo, ZoneCount> ZoneTable = {{
    {"Right", 1, 1},
    {"Left", 2, 4},
    {"Top", 3, 7},
    {"Bottom", 4, 10},
    {"Right1", 5, 13},
    {"Left1", 6, 16},
    {"Top1", 7, 19},
    {"Bottom1", 8, 22},
    {"Right2", 9, 25},
    {"Left2", 10, 28},
    {"Top2", 11, 31},
    {"Bottom2", 12, 34},
    {"Right3", 13, 37},
    {"Left3", 14, 40},
}};

// The order in which the zones' keys are read from the settings, as slot numbers: Left, Left1,
// Left2, Left3, Right, Right1, Right2, Right3, Top, Top1, Top2, Bottom, Bottom1, Bottom2. It
// decides which zone key is read first and so where a conversion error stops the layout.
inline constexpr std::array<std::uint8_t, ZoneCount> ZoneKeyOrder = {2,  6, 10, 14, 1, 5, 9,
                                                                     13, 3, 7,  11, 4, 8, 12};

// The four keys of a zone, in reading order: X, Y, W, H.
inline constexpr std::array<std::string_view, 4> ZoneKeySuffixes = {"_X", "_Y", "_W", "_H"};

// The longest key: "Bottom1" plus a suffix.
inline constexpr std::size_t MaxZoneKeyLength = 9;

// The screen factor size / 100: the quotient rounded first to a 64-bit significand and then
// to a double, both to nearest with ties to even. Computed in integers, so every compiler and
// processor gives the same bits.
double ScreenFactor(std::uint32_t screenSize);

// percent * factor with the product rounded to a 64-bit significand (to nearest, ties to even),
// truncated toward zero, and reduced to its low 16 bits. Computed in integers. A factor that is
// not finite gives 0.
std::uint16_t ScaledPercent(std::uint16_t percent, double factor);

// Fills the 14 rectangles (rects[slot - 1]) from the percentages that `lookup` returns for the
// zone keys, on a screen of screenWidth x screenHeight pixels. X and W scale with the width, Y
// and H with the height; nothing is clamped. The keys are read zone by zone in ZoneKeyOrder,
// each zone's in the order of ZoneKeySuffixes, and every value is stored as soon as it is read:
// when `lookup` throws, the fields read before keep their new values, the rest are untouched.
void LayoutZones(std::uint32_t screenWidth, std::uint32_t screenHeight,
                 const std::function<std::uint16_t(std::string_view key)>& lookup,
                 std::array<ZoneRect, ZoneCount>& rects);

}  // namespace halo
