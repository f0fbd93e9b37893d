// Fuzzes the number syntax and the value text of a setting line: ParseInteger, ValueText and
// LookupKey on a table that holds the input as its one line. Each input is checked against a
// second, independently written reading of the syntax and against the lookup's contract; any
// difference, a sanitizer report or an exception other than the expected ConfigError is a
// crash.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "halovane/config_error.h"
#include "halovane/line_table.h"
#include "halovane/settings_parser.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view input) {
    std::fprintf(stderr, "number_syntax fuzzer: %s (input of %zu bytes)\n", what, input.size());
    std::abort();
}

int DigitValue(char c, int base) {
    int digit = -1;
    if (c >= '0' && c <= '9') {
        digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
    }
    return digit < base ? digit : -1;
}

// The number syntax read a second way: sign, base prefix, then the significant digits
// counted after the leading zeros are stripped (at most 8 in hexadecimal, at most 10 and in
// range in decimal).
std::optional<std::int32_t> ReferenceParse(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X") {
        base = 16;
        text.remove_prefix(2);
    } else if (!text.empty() &&
               (text.front() == '$' || text.front() == 'x' || text.front() == 'X')) {
        base = 16;
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    for (const char c : text) {
        if (DigitValue(c, base) < 0) {
            return std::nullopt;
        }
    }
    const std::size_t firstSignificant = text.find_first_not_of('0');
    const std::string_view significant = firstSignificant == std::string_view::npos
                                             ? std::string_view{}
                                             : text.substr(firstSignificant);
    if (significant.size() > (base == 16 ? 8u : 10u)) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    for (const char c : significant) {
        magnitude = magnitude * static_cast<std::uint64_t>(base) +
                    static_cast<std::uint64_t>(DigitValue(c, base));
    }
    if (base == 10) {
        if (magnitude > (negative ? 2147483648u : 2147483647u)) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                                  : static_cast<std::int64_t>(magnitude));
    }
    // Hexadecimal digits are a 32-bit pattern; a minus sign negates it in 32 bits.
    const auto bits = static_cast<std::uint32_t>(magnitude);
    const std::uint32_t result = negative ? 0u - bits : bits;
    return static_cast<std::int32_t>(result);
}

bool Trimmed(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // The number syntax, whole input as the trimmed value text.
    const std::optional<std::int32_t> parsed = halo::ParseInteger(input);
    if (parsed != ReferenceParse(input)) {
        Fail("ParseInteger differs from the reference reading", input);
    }
    if (parsed) {
        // Every number reads back from its plain decimal and its eight-digit hex form.
        char text[32];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(*parsed));
        if (halo::ParseInteger(text) != parsed) {
            Fail("decimal app does not read back", input);
        }
        std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(*parsed));
        if (halo::ParseInteger(text) != parsed) {
            Fail("hex app does not read back", input);
        }
    }

    // The value text: a trimmed part of the line strictly before its first ";".
    const std::string_view value = halo::ValueText(input);
    if (!value.empty()) {
        if (value.data() < input.data() ||
            value.data() + value.size() > input.data() + input.size()) {
            Fail("value text outside the line", input);
        }
        if (Trimmed(value.front()) || Trimmed(value.back())) {
            Fail("value text not trimmed", input);
        }
        const std::size_t offset = static_cast<std::size_t>(value.data() - input.data());
        const std::size_t semicolon = input.find(';');
        if (semicolon == std::string_view::npos || offset + value.size() > semicolon) {
            Fail("value text not before the first semicolon", input);
        }
        const std::size_t equals = input.find('=');
        if (equals != std::string_view::npos && equals < semicolon && offset <= equals) {
            Fail("value text not after the first equals sign", input);
        }
    }

    // The lookup on a one-line table. The empty key is contained in every line, so the line
    // is always taken; "Channels" only when the line holds it.
    static halo::LineTable table;  // reused: no table per input
    table.lines[0].assign(input);
    table.count = 1;
    for (const std::string_view key : {std::string_view{}, std::string_view{"Channels"}}) {
        const bool found = input.find(key) != std::string_view::npos;
        const std::optional<std::int32_t> number = halo::ParseInteger(value);
        try {
            const std::uint16_t result = halo::LookupKey(table, key);
            if (!found) {
                if (result != 1) {
                    Fail("a missing key did not give 1", input);
                }
            } else if (!number ||
                       result != static_cast<std::uint16_t>(static_cast<std::uint32_t>(*number))) {
                Fail("lookup result is not the low 16 bits of the value", input);
            }
        } catch (const halo::ConfigError& error) {
            const std::string expected =
                "'" + std::string(value) + "' is not a valid integer value";
            if (!found || number || std::strcmp(error.what(), expected.c_str()) != 0) {
                Fail("unexpected conversion error", input);
            }
        }
    }
    return 0;
}
