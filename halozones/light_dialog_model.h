#pragma once
// The zone editor's "Light" dialog without its window: the smoothing, black-border and gamma
// settings read from config.txt as Halovane reads them, checked against the same ranges with the
// same box texts, and saved with the byte-keeping rewrite (settings_rewrite.h). A key the file
// lacks stays out of it while its value is the one that means off.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "halovane/light_settings.h"
#include "halozones/settings_rewrite.h"

namespace halozones {

// The dialog's values, in the order of halo::kLightKeys: Smoothing, BlackBorders, BorderLevel,
// Gamma_Red, Gamma_Green, Gamma_Blue.
using LightValues = std::array<std::uint16_t, halo::kLightKeys.size()>;

struct LightReading {
    LightValues values{};
    // Halovane's box texts for the values it would not take (their features read as off).
    std::vector<std::string> problems;
};

// What the dialog shows for the whole bytes of config.txt.
LightReading ReadLight(std::string_view bytes);

// The box text for the first value outside its key's range; empty when every value is in range.
std::string CheckLight(const LightValues& values);

// The bytes of `original` with the light set to `values` (CheckLight must have passed).
RewriteResult RewriteLight(std::string_view original, const LightValues& values);

}  // namespace halozones
