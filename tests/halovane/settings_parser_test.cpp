/*
 * Tests the config lookup from the bottom up. ParseInteger turns a value text into a 32-bit number
 * or nothing. ValueText cuts out and trims the text between a line's first "=" and first ";".
 * LookupKey finds the first line containing the key and returns the low 16 bits of its value,
 * raising ConfigError with the value text when that is no number. FindKey reports the same outcome
 * without throwing. The last tests load real files through LoadConfigFile, so line splitting and
 * Ctrl-Z meet the lookup.
 */
#include "halovane/settings_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "halovane/config_error.h"
#include "halovane/config_file.h"
#include "tests/support/temp_folder.h"

namespace halo {
namespace {

using namespace std::string_literals;

// The ends of the 32-bit range, used as expected values at the edges.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// An empty value means the text must be rejected.
struct NumberCase {
    std::string text;
    std::optional<std::int32_t> value;
};

// One optional sign and any number of leading zeros are accepted; the value must fit in 32 bits.
TEST(ParseInteger, Decimal) {
    const NumberCase cases[] = {
        {"0", 0},
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"-0", 0},
        {"012", 12},  // a leading zero keeps base ten
        {"0000000000000000000000042", 42},
        {"2147483647", kMax},
        {"-2147483648", kMin},
        {"+2147483647", kMax},
        {"65537", 65537},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(ParseInteger(c.text), c.value) << "text: " << c.text;
    }
}

// The hex prefix $, x, X, 0x or 0X follows the optional sign, with at most eight significant
// digits read as a 32-bit pattern. So $80000000 is kMin and $FFFFFFFF is -1, and a minus then
// negates the pattern: -$FFFFFFFF is -(-1) = 1.
TEST(ParseInteger, Hexadecimal) {
    const NumberCase cases[] = {
        {"$2A", 42},
        {"x2A", 42},
        {"X2a", 42},
        {"0x2A", 42},
        {"0X2a", 42},
        {"$abcdef", 0xABCDEF},
        {"+$10", 16},
        {"-$10", -16},
        {"-0x10", -16},
        {"$0", 0},
        {"$7FFFFFFF", kMax},
        {"$80000000", kMin},
        {"$FFFFFFFF", -1},
        {"-$FFFFFFFF", 1},
        {"-$80000000", kMin},       // negating the lowest value wraps onto itself
        {"$00000000FFFFFFFF", -1},  // leading zeros do not count against the 8 digits
        {"0x000000012345678", 0x12345678},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(ParseInteger(c.text), c.value) << "text: " << c.text;
    }
}

// Any byte outside the grammar, spaces at either end included, rejects the whole text. Trimming
// belongs to ValueText, not to this function.
TEST(ParseInteger, NotANumber) {
    const char* const texts[] = {
        "",
        "+",
        "-",
        "$",
        "x",
        "0x",
        "-0X",
        "--5",
        "+-5",
        "-+5",
        "4 2",
        " 42",
        "42 ",
        "42ms",
        "42;",
        "4.2",
        "1e3",
        "2147483648",
        "-2147483649",
        "+2147483648",
        "99999999999999999999999999",
        "$100000000",  // 9 significant hex digits
        "$FFFFFFFFF",
        "$G",
        "$-5",
        "$ 5",
        "0x-5",
        "00x1",  // the prefix must follow the sign directly
        "5$",
        "2A",  // hex digits without a prefix
        "0b101",
        "0o17",
        "&H2A",
        "\xEF\xBC\x94\xEF\xBC\x92",  // full-width digits
    };
    for (const char* text : texts) {
        EXPECT_EQ(ParseInteger(text), std::nullopt) << "text: " << text;
    }
    // Built as std::string because a C string would end at the NUL and hide the bytes after it.
    const std::string inner_nul = std::string("4") + '\0' + "2";
    const std::string final_nul("42\0", 3);
    EXPECT_EQ(ParseInteger(inner_nul), std::nullopt);
    EXPECT_EQ(ParseInteger(final_nul), std::nullopt);
}

struct ValueTextCase {
    std::string line;
    std::string value;
};

// The value starts after the first "=", or at the line start when there is none, and ends at the
// first ";". A ";" before the "=", or no ";" at all, gives "". Bytes 0 to 31 and space are trimmed
// from both ends, but 127 and bytes of 128 and up stay.
TEST(ValueText, BetweenFirstEqualsAndFirstSemicolon) {
    const ValueTextCase cases[] = {
        {"Channels = 42;", "42"},
        {"Channels=42;", "42"},
        {"Channels = 42; all 14 zones", "42"},
        {"Channels = 42; = 7; ;", "42"},
        {"A = 1 = 2;", "1 = 2"},          // only the first "=" counts
        {"Channels = 42", ""},            // no ";"
        {"Channels =;", ""},              // "=;"
        {"Channels ; = 42", ""},          // ";" before "="
        {";Channels = 42;", ""},          // a comment line mentioning the key
        {"Channels 42;", "Channels 42"},  // no "=": from the line's start
        {";", ""},
        {"=", ""},
        {"", ""},
        {"Hue_Red =\t 128 \t;", "128"},
        {"Channels = 4 2;", "4 2"},
        {"K=\x01\x1f\x7f"
         "5\x7f\x1f ;",
         "\x7f"
         "5\x7f"},  // DEL (127) is kept
        {"K= \xA0"
         "5\xA0 ;",
         "\xA0"
         "5\xA0"},              // bytes of 128 and up are not trimmed
        {"K=\0 42\0;"s, "42"},  // NUL is a control code: trimmed
        {"K=\r\n\t\v\f;", ""},
    };
    for (const ValueTextCase& c : cases) {
        EXPECT_EQ(ValueText(c.line), c.value) << "line: " << c.line;
    }
}

// Fills slots from 0 in order and raises count with each one, as a loaded file would.
std::unique_ptr<LineTable> MakeTable(std::initializer_list<std::string> lines) {
    auto table = std::make_unique<LineTable>();
    for (const std::string& line : lines) {
        table->lines[static_cast<std::size_t>(table->count++)] = line;
    }
    return table;
}

// The message LookupKey fails with, or "" when it returns.
std::string LookupError(const LineTable& table, std::string_view key) {
    try {
        LookupKey(table, key);
    } catch (const ConfigError& error) {
        return error.what();
    }
    return "";
}

// Worked: 65536 is 0x10000 and gives 0; 65537 gives 1; -1 is 0xFFFFFFFF and gives 65535; $FFFF1234
// gives 0x1234.
TEST(LookupKey, LowSixteenBitsOfTheValue) {
    const NumberCase cases[] = {
        {"42", 42},    {"$2A", 42},        {"0x2A", 42},          {"0", 0},
        {"-1", 65535}, {"65535", 65535},   {"65536", 0},          {"65537", 1},
        {"300", 300},  {"-2147483648", 0}, {"2147483647", 65535}, {"$FFFF1234", 0x1234},
    };
    for (const NumberCase& c : cases) {
        auto table = MakeTable({"Channels = " + c.text + ";"});
        EXPECT_EQ(LookupKey(*table, "Channels"), c.value) << "value: " << c.text;
    }
}

// A missing key gives 1, not 0. Matching is exact and case-sensitive, so "Channel", "channels" and
// "CHANNELS" do not match.
TEST(LookupKey, MissingKeyGivesOne) {
    auto empty = MakeTable({});
    EXPECT_EQ(LookupKey(*empty, "Channels"), 1);

    auto other_keys = MakeTable({"[zones]", "", "Threshold = 5;", "Channel = 7;"});
    EXPECT_EQ(LookupKey(*other_keys, "Channels"), 1);

    auto lower_case = MakeTable({"channels = 42;", "CHANNELS = 42;"});
    EXPECT_EQ(LookupKey(*lower_case, "Channels"), 1);
}

// Lines are searched from the first slot, and later duplicates are never read.
TEST(LookupKey, FirstLineContainingTheKeyWins) {
    auto table = MakeTable({"Threshold = 5;", "Channels = 42;", "Channels = 9;"});
    EXPECT_EQ(LookupKey(*table, "Channels"), 42);
    EXPECT_EQ(LookupKey(*table, "Threshold"), 5);
}

// The key is found anywhere in a line, so a note naming it ahead of its setting takes the lookup
// and gives 3.
TEST(LookupKey, KeyAnywhereInTheLine) {
    auto table = MakeTable({"x = 3; the old Channels setting", "Channels = 42;"});
    EXPECT_EQ(LookupKey(*table, "Channels"), 3);
}

// The line's first "=" and ";" decide, wherever the key stands.
TEST(LookupKey, TwoKeysOnOneLineShareItsValue) {
    // Both keys are found on the first line, whose one value 0 they share; Left_Y's own line with
    // 9 is never reached.
    auto table = MakeTable({"Left_X = 0; Left_Y = 5;", "Left_Y = 9;"});
    EXPECT_EQ(LookupKey(*table, "Left_X"), 0);
    EXPECT_EQ(LookupKey(*table, "Left_Y"), 0);

    // Here Left_Y's line comes first, so it wins with 7.
    auto earlier = MakeTable({"Left_Y = 7;", "Left_X = 0; Left_Y = 5;"});
    EXPECT_EQ(LookupKey(*earlier, "Left_Y"), 7);
}

TEST(LookupKey, TabsAndSpacesAroundTheValue) {
    auto table = MakeTable({"Hue_Red =\t 128 \t;"});
    EXPECT_EQ(LookupKey(*table, "Hue_Red"), 128);
}

// The NUL splits "Chan" from "nels", so the first line does not contain the key. The search does
// read past the NUL in the second line.
TEST(LookupKey, LinesWithNulBytes) {
    auto table = MakeTable({"Chan\0nels = 3;"s, "junk\0Channels = 42;"s});
    EXPECT_EQ(LookupKey(*table, "Channels"), 42);
}

// The error quotes the trimmed value text. When a note mentioning the key comes first, its ";"
// before any "=" gives the empty text.
TEST(LookupKey, ValueErrors) {
    struct ErrorCase {
        const char* why;
        std::vector<std::string> lines;
        std::string message;
    };
    const ErrorCase cases[] = {
        {"no semicolon", {"Channels = 42"}, "'' is not a valid integer value"},
        {"inner space", {"Channels = 4 2;"}, "'4 2' is not a valid integer value"},
        {"unit", {"Channels = 20ms;"}, "'20ms' is not a valid integer value"},
        {"two signs", {"Channels = --5;"}, "'--5' is not a valid integer value"},
        {"comment first",
         {"; Channels: colour bytes per frame", "Channels = 42;"},
         "'' is not a valid integer value"},
        {"no equals", {"Channels 42;"}, "'Channels 42' is not a valid integer value"},
        {"out of range", {"Channels = 2147483648;"}, "'2147483648' is not a valid integer value"},
        {"trimmed text shown", {"Channels =\t x \t;"}, "'x' is not a valid integer value"},
    };
    for (const ErrorCase& c : cases) {
        auto table = std::make_unique<LineTable>();
        for (const std::string& line : c.lines) {
            table->lines[static_cast<std::size_t>(table->count++)] = line;
        }
        EXPECT_EQ(LookupError(*table, "Channels"), c.message) << c.why;
    }
}

// Only slots below count are lines of the file.
TEST(LookupKey, IgnoresSlotsPastCount) {
    // Slot 1 is written without raising count, so the lookup stops at slot 0 and reports the key
    // missing.
    auto table = MakeTable({"Threshold = 5;"});
    table->lines[1] = "Channels = 42;";
    EXPECT_EQ(LookupKey(*table, "Channels"), 1);
}

// FindKey is the lookup LookupKey wraps: it reports what LookupKey returns, and for a value
// that is not a number the text whose message LookupKey raises.
TEST(FindKey, ReportsWhatLookupKeyReturnsOrRaises) {
    // A missing key is valid with value 1 and empty text. An invalid value comes with value 0 and
    // the trimmed text.
    struct FindCase {
        const char* why;
        std::vector<std::string> lines;
        bool valid;
        std::uint16_t value;
        std::string text;
    };
    const FindCase cases[] = {
        {"number", {"Threshold = 5;", "Channels = $2A ;"}, true, 42, "$2A"},
        {"low 16 bits", {"Channels = 65537;"}, true, 1, "65537"},
        {"missing", {"Threshold = 5;"}, true, 1, ""},
        {"first line wins", {"Channels = x;", "Channels = 3;"}, false, 0, "x"},
        {"no semicolon", {"Channels = 42"}, false, 0, ""},
        {"NUL in the value",
         {"Channels = 4\0"s
          "2;"},
         false,
         0,
         "4\0"s
         "2"},
        {"out of range", {"Channels =\t2147483648 ;"}, false, 0, "2147483648"},
    };
    // Starts longer than any expected message, to show ConversionErrorMessage replaces the string
    // rather than appending to it.
    std::string message = "left from an earlier, longer message";
    for (const FindCase& c : cases) {
        auto table = std::make_unique<LineTable>();
        for (const std::string& line : c.lines) {
            table->lines[static_cast<std::size_t>(table->count++)] = line;
        }
        const KeyLookup found = FindKey(*table, "Channels");
        EXPECT_EQ(found.valid, c.valid) << c.why;
        EXPECT_EQ(found.value, c.value) << c.why;
        EXPECT_EQ(found.text, c.text) << c.why;
        if (c.valid) {
            EXPECT_EQ(LookupKey(*table, "Channels"), c.value) << c.why;
        } else {
            ConversionErrorMessage(found.text, message);
            EXPECT_EQ(message, "'" + c.text + "' is not a valid integer value") << c.why;
            // The raised error's C string ends at the value's first NUL, as the message does.
            EXPECT_EQ(LookupError(*table, "Channels"), std::string(message.c_str())) << c.why;
        }
    }
}
// A file whose lines are separated by lone CRs is one line: every key in it takes the
// value between that line's first "=" and first ";".
TEST(SettingsFile, CarriageReturnsAloneMakeOneLine) {
    testing::TempFolder folder;
    const std::string path =
        folder.Write("config.txt", "Channels = 42;\rThreshold = 5;\rTimerFrame = 20;\r");
    auto table = std::make_unique<LineTable>();
    LoadConfigFile(path.c_str(), *table);
    ASSERT_EQ(table->count, 1);
    EXPECT_EQ(LookupKey(*table, "Channels"), 42);
    // Every key is found on the one line, whose first "=" and ";" hold 42. Brightness is absent
    // and gives 1.
    EXPECT_EQ(LookupKey(*table, "Threshold"), 42);
    EXPECT_EQ(LookupKey(*table, "TimerFrame"), 42);
    EXPECT_EQ(LookupKey(*table, "Brightness"), 1);
}

TEST(SettingsFile, CtrlZHidesTheRest) {
    testing::TempFolder folder;
    const std::string path = folder.Write(
        "config.txt",
        "Channels = 42;\r\nThreshold = 5;\x1a 7;\r\n\x1aTimerFrame = 20;\r\nBrightness = 9;\r\n");
    auto table = std::make_unique<LineTable>();
    LoadConfigFile(path.c_str(), *table);
    EXPECT_EQ(LookupKey(*table, "Channels"), 42);
    EXPECT_EQ(LookupKey(*table, "Threshold"), 5);
    EXPECT_EQ(LookupKey(*table, "TimerFrame"), 1);
    EXPECT_EQ(LookupKey(*table, "Brightness"), 1);
}

// Ctrl-Z cuts its line short, and a cut that leaves no ";" leaves no value.
TEST(SettingsFile, CtrlZInsideAValue) {
    // The cut leaves "Channels = 4" with no ";" and so empty text. Because the Ctrl-Z was not at a
    // line's start, the next line is still read.
    testing::TempFolder folder;
    const std::string path = folder.Write("config.txt",
                                          "Channels = 4\x1a"
                                          "2;\nThreshold = 5;\n");
    auto table = std::make_unique<LineTable>();
    LoadConfigFile(path.c_str(), *table);
    EXPECT_EQ(LookupError(*table, "Channels"), "'' is not a valid integer value");
    EXPECT_EQ(LookupKey(*table, "Threshold"), 5);
}

}  // namespace
}  // namespace halo
