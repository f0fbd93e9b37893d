#include "halovane/light_settings.h"

#include <optional>

#include "halovane/settings_parser.h"

namespace halo {

namespace {

// The number of the key when it is in its range; nullopt when the key is absent or its value is
// wrong, which is then told in `errors`.
std::optional<std::int32_t> Ranged(const LineTable& table, const LightKeyRange& range,
                                   std::vector<std::string>& errors) {
    const std::optional<std::string_view> text = FindKeyText(table, range.key);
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
    if (*value < range.lowest || *value > range.highest) {
        errors.push_back(OutOfRangeText(range, *text));
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string OutOfRangeText(const LightKeyRange& range, std::string_view text) {
    return std::string(range.key) + " takes a whole number from " + std::to_string(range.lowest) +
           " to " + std::to_string(range.highest) + ", not '" + std::string(text) + "', so " +
           range.feature + " is off";
}

LightSettings ReadLightSettings(const LineTable& table) {
    LightSettings settings;
    std::array<std::optional<std::int32_t>, kLightKeys.size()> values;
    for (std::size_t i = 0; i < kLightKeys.size(); ++i) {
        values[i] = Ranged(table, kLightKeys[i], settings.errors);
    }
    if (values[0]) {
        settings.smoothingMs = static_cast<std::uint16_t>(*values[0]);
    }
    // A wrong level leaves the borders off as a wrong mode does.
    const bool levelWrong = !values[2] && FindKeyText(table, kBorderLevelKey).has_value();
    if (values[1] && !levelWrong) {
        settings.borders = static_cast<BorderMode>(*values[1]);
    }
    if (values[2]) {
        settings.borderLevel = static_cast<std::uint8_t>(*values[2]);
    }
    for (std::size_t c = 0; c < 3; ++c) {
        if (values[3 + c]) {
            settings.gamma[c] = static_cast<std::uint16_t>(*values[3 + c]);
        }
    }
    return settings;
}

}  // namespace halo
