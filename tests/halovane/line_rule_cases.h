/*
 * A shared table of raw input bytes and the lines a LineTable must hold after reading them.
 * Splitter tests and file tests use it as gtest parameters. Each LineRuleCase pairs a name, the
 * input and the expected lines. The stream operator and the naming function let gtest print and
 * label each case by its name. StoredLines turns a filled table into a vector that can be compared
 * with a case's lines.
 */
#pragma once
// Inputs and the lines they must give, shared by the splitter's tests and the file tests.

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "halovane/line_table.h"

namespace halo::testing {

// Used as the gtest parameter name, so each must be unique and made only of letters, digits and
// underscores.
struct LineRuleCase {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
};

// Lets a failing case be printed by its name rather than its raw bytes.
inline std::ostream& operator<<(std::ostream& out, const LineRuleCase& c) {
    return out << c.name;
}

inline std::string LineRuleCaseName(const ::testing::TestParamInfo<LineRuleCase>& param_info) {
    return param_info.param.name;
}

// Copies only slots [0, count). Slots past count are not lines of the input and may still hold
// older text.
inline std::vector<std::string> StoredLines(const LineTable& table) {
    return std::vector<std::string>(table.lines.begin(), table.lines.begin() + table.count);
}

// Worked rules. A final line end adds no line ("a\n" gives one line), yet a lone "\n" is one empty
// line. A lone CR is dropped rather than ending a line, so "A=1;\rB=2;\rC=3;" is one line. Ctrl-Z
// as a line's first byte ends the input; inside a line it drops only the rest of that line. The
// `s` suffix keeps embedded NULs in the std::string.
inline std::vector<LineRuleCase> LineRuleCases() {
    using namespace std::string_literals;
    return {
        {"EmptyInput", "", {}},
        {"LastLineWithoutLineEnd", "Channels = 42;", {"Channels = 42;"}},
        {"FinalLfAddsNoLine", "a\n", {"a"}},
        {"FinalCrLfAddsNoLine", "a\r\n", {"a"}},
        {"LfSeparates", "a\nb", {"a", "b"}},
        {"CrLfSeparates", "a\r\nb\r\n", {"a", "b"}},
        {"EmptyLinesBetweenKept", "a\n\n\r\nb\n", {"a", "", "", "b"}},
        {"LoneLineEnd", "\n", {""}},
        {"TwoLineEnds", "\n\n", {"", ""}},
        {"LoneCrsJoinOneLine", "A=1;\rB=2;\rC=3;", {"A=1;B=2;C=3;"}},
        {"LoneCrBeforeCrLf", "a\r\r\nb", {"a", "b"}},
        {"TwoLoneCrs", "a\r\rb", {"ab"}},
        {"LoneCrAtEnd", "a\r", {"a"}},
        {"LoneCrAfterLastLineEndIsAnEmptyLine", "a\n\r", {"a", ""}},
        {"CtrlZAtStartEndsFile", "a\n\x1a\nb\n", {"a"}},
        {"CtrlZAfterLastLineEnd", "a\r\n\x1a", {"a"}},
        {"CtrlZFirstByte",
         "\x1a"
         "Channels=5;\n",
         {}},
        {"CtrlZInsideLineDropsRestOfLine",
         "ab\x1a"
         "cd\nef",
         {"ab", "ef"}},
        {"CtrlZInsideLineBeforeCrLf",
         "ab\x1a"
         "cd\r\nef\r\n",
         {"ab", "ef"}},
        {"CtrlZInsideLastLine",
         "ab\x1a"
         "cd",
         {"ab"}},
        {"CtrlZInsideThenCtrlZAtStart",
         "ab\x1a\x1a\n\x1a"
         "cd\n",
         {"ab"}},
        {"CtrlZAfterSpaceIsInsideLine",
         " \x1a"
         "x\ny",
         {" ", "y"}},
        {"CtrlZAfterLoneCrIsInsideLine",
         "\r\x1a"
         "x\ny",
         {"", "y"}},
        {"NulBytesKept", "a\0b\n\0\n"s, {"a\0b"s, "\0"s}},
        {"HighBytesKeptAsRead", "\xC4\xE9\xFF=\x80;\n", {"\xC4\xE9\xFF=\x80;"}},
        {"TabsAndOtherControlsKept", "\tA\x01\x1b\x7f\n", {"\tA\x01\x1b\x7f"}},
    };
}

}  // namespace halo::testing
