#pragma once
// Key lookup in the loaded config.txt and the number syntax of its values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "halovane/line_table.h"

namespace halo {

// Converts a whole text to a signed 32-bit number, or nullopt when it is not one:
// - at most one sign, "+" or "-", first;
// - decimal: one or more digits 0-9 in -2147483648..2147483647 (leading zeros allowed);
// - hexadecimal: right after the optional sign one of the prefixes "$", "x", "X", "0x",
//   "0X", then one or more hex digits with at most 8 significant ones (leading zeros are
//   free); the digits are a 32-bit pattern read as signed ($FFFFFFFF is -1) and "-"
//   negates it in 32 bits (-$80000000 is -2147483648);
// - nothing else: no spaces, no second sign, no unit, no empty text.
std::optional<std::int32_t> ParseInteger(std::string_view text);

// The value text of a setting line: the bytes strictly between its first "=" and its first
// ";" (from the line's start when there is no "=" but a ";"; empty when there is no ";" or
// the ";" does not follow the "=" by at least one byte), with every byte of code 32 or less
// removed from both ends. Bytes of code 128 and up are kept.
std::string_view ValueText(std::string_view line);

// What looking a key up found, without raising the conversion error.
struct KeyLookup {
    // False when the found line's value text is not a number; `value` is then 0.
    bool valid = true;
    // The low 16 bits of the number, or 1 when no line contains the key.
    std::uint16_t value = 1;
    // The found line's value text (a view into the table's line); empty when no line
    // contains the key.
    std::string_view text;
};

// The lookup behind LookupKey, for callers that check many keys and take an invalid value as
// an outcome rather than an error (a throw per bad value costs far more than the lookup).
KeyLookup FindKey(const LineTable& table, std::string_view key);

// The value text (ValueText) of the first line of the table that contains `key` anywhere
// (exact, case-sensitive), or nullopt when no line contains it.
std::optional<std::string_view> FindKeyText(const LineTable& table, std::string_view key);

// Writes the conversion error's message for a value text into `message` (its storage is
// reused): "'<text>' is not a valid integer value".
void ConversionErrorMessage(std::string_view text, std::string& message);

// The value of `key`: the low 16 bits of the number in the first line of the table that
// contains the key text anywhere (exact, case-sensitive), or 1 when no line contains it.
// Throws ConfigError "'<value text>' is not a valid integer value" when the found line's
// value text is not a number.
std::uint16_t LookupKey(const LineTable& table, std::string_view key);

}  // namespace halo
