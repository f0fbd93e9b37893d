#pragma once
// The settings of config.txt that shape the light people see. Unlike the older keys, each one
// that is absent means its feature is off:
//   Smoothing = MS;        each zone's colour fades toward its newest one with this time
//                          constant in milliseconds, 0 to 2000 (0: off)
//   BlackBorders = N;      0 off; 1 follows letterbox and pillarbox bars; 2 letterbox bars only
//                          (the middle third of the bottom bar, where subtitles are, is not read)
//   BorderLevel = N;       a pixel is black when all three channels are below N, 1 to 128
//                          (absent: 13)
//   Gamma_Red = N;         the gamma of each channel's final bytes in hundredths, 50 to 400
//   Gamma_Green = N;       (100 or absent: off)
//   Gamma_Blue = N;
// A value that is not a number, or a number outside its range, leaves its feature off and is
// told in a box; the program goes on. None of the key texts contains another key's text or
// lies inside one.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "halovane/line_table.h"

namespace halo {

inline constexpr char kSmoothingKey[] = "Smoothing";
inline constexpr char kBlackBordersKey[] = "BlackBorders";
inline constexpr char kBorderLevelKey[] = "BorderLevel";
inline constexpr char kGammaRedKey[] = "Gamma_Red";
inline constexpr char kGammaGreenKey[] = "Gamma_Green";
inline constexpr char kGammaBlueKey[] = "Gamma_Blue";

enum class BorderMode : std::uint8_t {
    Off = 0,
    LetterboxAndPillarbox = 1,
    LetterboxOnly = 2,
};

inline constexpr std::uint16_t kMaxSmoothingMs = 2000;
inline constexpr std::uint8_t kDefaultBorderLevel = 13;
inline constexpr std::uint16_t kGammaOff = 100;
inline constexpr std::uint16_t kMinGamma = 50;
inline constexpr std::uint16_t kMaxGamma = 400;

// Each key's range, its value when off, and what its box calls the feature that stays off.
struct LightKeyRange {
    const char* key;
    std::int32_t lowest;
    std::int32_t highest;
    std::uint16_t off;
    const char* feature;
};
inline constexpr std::array<LightKeyRange, 6> kLightKeys = {{
    {kSmoothingKey, 0, kMaxSmoothingMs, 0, "smoothing"},
    {kBlackBordersKey, 0, 2, 0, "black-border following"},
    {kBorderLevelKey, 1, 128, kDefaultBorderLevel, "black-border following"},
    {kGammaRedKey, kMinGamma, kMaxGamma, kGammaOff, "the gamma of red"},
    {kGammaGreenKey, kMinGamma, kMaxGamma, kGammaOff, "the gamma of green"},
    {kGammaBlueKey, kMinGamma, kMaxGamma, kGammaOff, "the gamma of blue"},
}};

// The box text for `text`, a number outside the key's range.
std::string OutOfRangeText(const LightKeyRange& range, std::string_view text);

struct LightSettings {
    std::uint16_t smoothingMs = 0;  // 0: off
    BorderMode borders = BorderMode::Off;
    std::uint8_t borderLevel = kDefaultBorderLevel;
    std::array<std::uint16_t, 3> gamma{kGammaOff, kGammaOff, kGammaOff};  // red, green, blue
    // The texts of the boxes for the values that were wrong, in key order.
    std::vector<std::string> errors;
};

LightSettings ReadLightSettings(const LineTable& table);

}  // namespace halo
