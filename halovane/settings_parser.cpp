/*
 * Reads config values. FindKey takes the first table line that contains the key, cuts out its
 * value text with ValueText and parses that with ParseInteger; LookupKey turns a value that does
 * not parse into a ConfigError. ParseInteger strips one sign, reads hex digits as a raw 32-bit
 * pattern or decimal digits under a limit that depends on the sign, then applies the sign by
 * unsigned negation. The texts returned are views into the table's lines and last only as long as
 * those lines do.
 */
#include "halovane/settings_parser.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "halovane/config_error.h"

namespace halo {

namespace {

// Eight significant hex digits fill 32 bits. The negative decimal limit is one larger because
// -2147483648 has no positive counterpart in 32 bits.
constexpr std::size_t kMaxHexDigits = 8;
constexpr std::uint32_t kMaxMagnitudePositive = 2147483647u;
constexpr std::uint32_t kMaxMagnitudeNegative = 2147483648u;

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Hex digits as a 32-bit pattern; nullopt when empty, not all hex digits, or wider than
// 8 significant digits.
std::optional<std::uint32_t> ParseHexDigits(std::string_view digits) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    std::size_t significant = 0;
    for (const char c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        // Leading zeros are not counted, so "$000000001" (nine digits, one significant) is
        // accepted. After the first non-zero digit every digit counts, zeros too, so the shift
        // below never drops a set bit.
        if (value != 0 || digit != 0) {
            if (++significant > kMaxHexDigits) {
                return std::nullopt;
            }
        }
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// Decimal digits as a magnitude no greater than `limit`; nullopt otherwise.
std::optional<std::uint32_t> ParseDecimalDigits(std::string_view digits, std::uint32_t limit) {
    if (digits.empty()) {
        return std::nullopt;
    }
    // The accumulator is 64 bits wide so value * 10 + 9 cannot wrap before the limit check.
    // "2147483648" passes only under the negative limit.
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > limit) {  // checked per digit, so value never grows past 10 * limit + 9
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

std::string_view HexDigitsAfterPrefix(std::string_view text, bool& has_prefix) {
    has_prefix = true;
    // A lone "$" or "x" leaves no digits, and ParseHexDigits then rejects the text. A lone "0" is
    // too short for "0x" and stays decimal.
    if (!text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X')) {
        return text.substr(1);
    }
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return text.substr(2);
    }
    has_prefix = false;
    return text;
}

// Bytes 0 to 32 are trimmed, which includes space, tab, CR and LF. The unsigned cast keeps bytes
// of 128 and up, which are negative as a signed char, from counting as trimmed.
bool IsTrimmed(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

}  // namespace

std::optional<std::int32_t> ParseInteger(std::string_view text) {
    bool negative = false;
    // Only one sign is taken. "--5" leaves "-5", whose '-' fails the digit checks, and "$-5" fails
    // because the sign must come before the prefix.
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    bool hex = false;
    const std::string_view digits = HexDigitsAfterPrefix(text, hex);
    if (hex) {
        const std::optional<std::uint32_t> bits = ParseHexDigits(digits);
        if (!bits) {
            return std::nullopt;
        }
        // Negation in unsigned arithmetic wraps, so -$80000000 stays -2147483648.
        const std::uint32_t result = negative ? 0u - *bits : *bits;
        // The conversion keeps the bit pattern, so "$FFFFFFFF" gives -1.
        return static_cast<std::int32_t>(result);
    }
    const std::optional<std::uint32_t> magnitude =
        ParseDecimalDigits(digits, negative ? kMaxMagnitudeNegative : kMaxMagnitudePositive);
    if (!magnitude) {
        return std::nullopt;
    }
    const std::uint32_t result = negative ? 0u - *magnitude : *magnitude;
    return static_cast<std::int32_t>(result);
}

std::string_view ValueText(std::string_view line) {
    // Both searches start at the beginning of the line, so a ';' before the first '=' leaves the
    // value empty. In "a;b=1" the ';' is at 1 while the value would begin at 4.
    const std::size_t equals = line.find('=');
    const std::size_t semicolon = line.find(';');
    if (semicolon == std::string_view::npos) {
        return {};
    }
    const std::size_t begin = equals == std::string_view::npos ? 0 : equals + 1;
    if (semicolon <= begin) {
        return {};
    }
    std::string_view text = line.substr(begin, semicolon - begin);
    const auto first = std::find_if_not(text.begin(), text.end(), IsTrimmed);
    text.remove_prefix(static_cast<std::size_t>(first - text.begin()));
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsTrimmed);
    text.remove_suffix(static_cast<std::size_t>(last - text.rbegin()));
    return text;
}

KeyLookup FindKey(const LineTable& table, std::string_view key) {
    const std::int32_t count = std::clamp<std::int32_t>(table.count, 0, LineTable::kCapacity);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string& line = table.lines[static_cast<std::size_t>(i)];
        // This is a plain substring test. The first line that holds the key text anywhere is
        // taken, even inside a longer name or in the value, and later lines are never read.
        if (line.find(key) == std::string::npos) {
            continue;
        }
        const std::string_view text = ValueText(line);
        const std::optional<std::int32_t> value = ParseInteger(text);
        if (!value) {
            // A value that does not parse ends the search with valid false. A key line with no ';'
            // has empty text and also ends here.
            return {false, 0, text};
        }
        // Only the low 16 bits are kept: -1 gives 65535 and 70000 gives 4464.
        return {true, static_cast<std::uint16_t>(static_cast<std::uint32_t>(*value)), text};
    }
    return {};
}

std::optional<std::string_view> FindKeyText(const LineTable& table, std::string_view key) {
    const std::int32_t count = std::clamp<std::int32_t>(table.count, 0, LineTable::kCapacity);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string& line = table.lines[static_cast<std::size_t>(i)];
        if (line.find(key) != std::string::npos) {
            return ValueText(line);
        }
    }
    return std::nullopt;
}

void ConversionErrorMessage(std::string_view text, std::string& message) {
    constexpr std::string_view kTail = "' is not a valid integer value";
    message.assign(1, '\'');
    message.append(text);
    message.append(kTail);
}

std::uint16_t LookupKey(const LineTable& table, std::string_view key) {
    const KeyLookup found = FindKey(table, key);
    // A missing key does not throw, because the default lookup is valid and gives 1.
    if (!found.valid) {
        std::string message;
        ConversionErrorMessage(found.text, message);
        // A key line without ';' throws with an empty quote: "'' is not a valid integer value".
        throw ConfigError(message);
    }
    return found.value;
}

}  // namespace halo
