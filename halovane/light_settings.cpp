#include "halovane/light_settings.h"

#include <optional>
#include <string_view>

#include "halovane/settings_parser.h"

namespace halo {

namespace {

// The number of `key` when it is in [lowest, highest]; nullopt when the key is absent or its
// value is wrong, which is then told in `errors`.
// `feature` names what stays off, for the box.
std::optional<std::int32_t> Ranged(const LineTable& table, std::string_view key,
                                   std::int32_t lowest, std::int32_t highest,
                                   std::string_view feature, std::vector<std::string>& errors) {
    const std::optional<std::string_view> text = FindKeyText(table, key);
    if (!text) {
        return std::nullopt;
    }
    const std::optional<std::int32_t> value = ParseInteger(*text);
    if (!value) {
        std::string message;
        ConversionErrorMessage(*text, message);
        errors.push_back(std::move(message));
        return std::nullopt;
    }
    if (*value < lowest || *value > highest) {
        errors.push_back(std::string(key) + " takes a whole number from " + std::to_string(lowest) +
                         " to " + std::to_string(highest) + ", not '" + std::string(*text) +
                         "', so " + std::string(feature) + " is off");
        return std::nullopt;
    }
    return value;
}

}  // namespace

LightSettings ReadLightSettings(const LineTable& table) {
    LightSettings settings;
    std::vector<std::string>& errors = settings.errors;
    if (const auto ms = Ranged(table, kSmoothingKey, 0, kMaxSmoothingMs, "smoothing", errors)) {
        settings.smoothingMs = static_cast<std::uint16_t>(*ms);
    }
    constexpr std::string_view kBorders = "black-border following";
    const auto mode = Ranged(table, kBlackBordersKey, 0, 2, kBorders, errors);
    const auto level = Ranged(table, kBorderLevelKey, 1, 128, kBorders, errors);
    const bool levelWrong = !level && FindKeyText(table, kBorderLevelKey).has_value();
    if (mode && !levelWrong) {
        settings.borders = static_cast<BorderMode>(*mode);
    }
    if (level) {
        settings.borderLevel = static_cast<std::uint8_t>(*level);
    }
    const char* const gammaKeys[3] = {kGammaRedKey, kGammaGreenKey, kGammaBlueKey};
    const char* const gammaNames[3] = {"the gamma of red", "the gamma of green",
                                       "the gamma of blue"};
    for (std::size_t c = 0; c < 3; ++c) {
        if (const auto gamma =
                Ranged(table, gammaKeys[c], kMinGamma, kMaxGamma, gammaNames[c], errors)) {
            settings.gamma[c] = static_cast<std::uint16_t>(*gamma);
        }
    }
    return settings;
}

}  // namespace halo
