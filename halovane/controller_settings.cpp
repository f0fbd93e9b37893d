/*
 * Reads the controller keys from a loaded line table into ControllerSettings. Each value has its
 * own rule, and the first wrong value is kept as one sentence for the start-up box. ZoneLeds wins
 * over LedCount, and both pass their counts through LedNumber, which trims and bounds them.
 * LoadControllerSettings fills a static table from the file and falls back to defaults when the
 * file fails.
 */
#include "halovane/controller_settings.h"

#include <optional>
#include <string_view>

#include "halovane/config_error.h"
#include "halovane/config_file.h"
#include "halovane/settings_parser.h"

namespace halo {

namespace {

// Strips leading and trailing bytes with codes up to 32 (space and control characters), so " 12 "
// reads as "12".
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) {
        text.remove_suffix(1);
    }
    return text;
}

// A count of LEDs in [lowest, kMaxLeds], or nullopt.
std::optional<std::uint16_t> LedNumber(std::string_view text, std::int32_t lowest) {
    const std::optional<std::int32_t> value = ParseInteger(Trimmed(text));
    if (!value || *value < lowest || *value > static_cast<std::int32_t>(kMaxLeds)) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*value);
}

std::string CountError(std::string_view key, std::string_view text) {
    return std::string(key) + " takes " +
           (key == kZoneLedsKey ? "up to 14 counts from 0 to 4096, separated by commas,"
                                : "a whole number from 1 to 4096,") +
           " with 4096 LEDs at most in all, not '" + std::string(text) + "'";
}

bool ReadZoneLeds(std::string_view text, LedMap& map) {
    map.givenPerZone = true;
    std::size_t zone = 0;
    std::size_t total = 0;
    // Runs while start is within the text, so every comma yields one more piece. For "3,0,5" the
    // pieces are "3", "0" and "5" (the last ends where find returns npos, clamped to the size),
    // giving zones 0 to 2 and a total of 8.
    for (std::size_t start = 0; start <= text.size(); ++zone) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::optional<std::uint16_t> count = LedNumber(text.substr(start, comma - start), 0);
        // The zone bound is tested after parsing, so a fifteenth count fails even when it is a
        // valid number.
        if (!count || zone >= kLedMapZones) {
            return false;
        }
        map.perZone[zone] = *count;
        total += *count;
        start = comma + 1;
    }
    // A single zone may hold 0, but the sum must lie in 1..kMaxLeds, so "0,0" fails.
    return total >= 1 && total <= kMaxLeds;
}

}  // namespace

ControllerSettings ReadControllerSettings(const LineTable& table) {
    ControllerSettings settings;
    if (const auto text = FindKeyText(table, kControllerKey)) {
        settings.controller = *text;
    }
    if (const auto text = FindKeyText(table, kZoneLedsKey)) {
        if (!ReadZoneLeds(*text, settings.map)) {
            settings.error = CountError(kZoneLedsKey, *text);
        }
    } else if (const auto count = FindKeyText(table, kLedCountKey)) {
        const std::optional<std::uint16_t> total = LedNumber(*count, 1);
        // The map is spread even for an invalid count, as 0 LEDs, before the error is set.
        settings.map = SpreadLeds(total.value_or(0));
        if (!total) {
            settings.error = CountError(kLedCountKey, *count);
        }
    }
    if (const auto text = FindKeyText(table, kReconnectKey)) {
        const std::optional<std::int32_t> value = ParseInteger(*text);
        settings.reconnect = value.value_or(0) != 0;
        // An unparsable Reconnect reads as off. Its error is kept only when no LED error came
        // first.
        if (!value && settings.error.empty()) {
            std::string message;
            ConversionErrorMessage(*text, message);
            settings.error = std::string(kReconnectKey) + ": " + message;
        }
    }
    return settings;
}

ControllerSettings LoadControllerSettings(const char* path) {
    static LineTable table;  // read once at start; kept out of the stack, as the core's is
    try {
        LoadConfigFile(path, table);
    } catch (const ConfigError&) {
        // Only ConfigError is caught here; any other exception leaves this function.
        return {};
    }
    return ReadControllerSettings(table);
}

}  // namespace halo
