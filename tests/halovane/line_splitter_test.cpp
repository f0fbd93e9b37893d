#include "halovane/line_splitter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/halovane/line_rule_cases.h"

namespace halo {
namespace {

using testing::LineRuleCase;
using testing::StoredLines;

class LineRulesInChunks : public ::testing::TestWithParam<LineRuleCase> {};

// The file arrives in chunks of whatever size the reads return, so every rule must hold
// whichever byte a chunk ends on (a CR at the end of one chunk and its LF at the start of
// the next, a Ctrl-Z at a chunk's start, ...).
TEST_P(LineRulesInChunks, SameLinesForEverySplit) {
    const LineRuleCase& c = GetParam();
    for (std::size_t split = 0; split <= c.input.size(); ++split) {
        auto table = std::make_unique<LineTable>();
        LineSplitter splitter(*table);
        splitter.Feed(std::string_view(c.input).substr(0, split));
        splitter.Feed(std::string_view(c.input).substr(split));
        splitter.Finish();
        EXPECT_EQ(StoredLines(*table), c.lines) << "split after byte " << split;
    }
}

TEST_P(LineRulesInChunks, SameLinesByteByByte) {
    const LineRuleCase& c = GetParam();
    auto table = std::make_unique<LineTable>();
    LineSplitter splitter(*table);
    for (const char byte : c.input) {
        splitter.Feed(std::string_view(&byte, 1));
    }
    splitter.Finish();
    EXPECT_EQ(StoredLines(*table), c.lines);
}

INSTANTIATE_TEST_SUITE_P(LineSplitter, LineRulesInChunks,
                         ::testing::ValuesIn(testing::LineRuleCases()), testing::LineRuleCaseName);

TEST(LineSplitter, StartsOverOnAFilledTable) {
    auto table = std::make_unique<LineTable>();
    table->lines[0] = "an old and longer line";
    table->lines[1] = "old";
    table->count = 2;
    LineSplitter splitter(*table);
    EXPECT_EQ(table->count, 0);
    splitter.Feed("new");
    splitter.Finish();
    ASSERT_EQ(table->count, 1);
    EXPECT_EQ(table->lines[0], "new");
}

TEST(LineSplitter, CtrlZAtLineStartStopsTheInput) {
    auto table = std::make_unique<LineTable>();
    LineSplitter splitter(*table);
    EXPECT_TRUE(splitter.Feed("a\n"));
    EXPECT_FALSE(splitter.Feed("\x1a"));
    EXPECT_TRUE(splitter.Done());
    EXPECT_FALSE(splitter.Feed("Channels=1;\n"));
    splitter.Finish();
    EXPECT_EQ(StoredLines(*table), std::vector<std::string>{"a"});
}

// The table has room for kCapacity lines; the lines after them are ignored and nothing is
// written past the table's end.
TEST(LineSplitter, KeepsTheFirstCapacityLines) {
    std::string input;
    for (int i = 0; i < LineTable::kCapacity + 44; ++i) {
        input += "line " + std::to_string(i) + "\n";
    }
    auto table = std::make_unique<LineTable>();
    LineSplitter splitter(*table);
    EXPECT_FALSE(splitter.Feed(input));
    splitter.Finish();
    ASSERT_EQ(table->count, LineTable::kCapacity);
    EXPECT_EQ(table->lines[0], "line 0");
    EXPECT_EQ(table->lines[LineTable::kCapacity - 1], "line 255");
}

TEST(LineSplitter, ExactlyCapacityLinesWithoutFinalLineEnd) {
    std::string input;
    for (int i = 0; i < LineTable::kCapacity; ++i) {
        input += (i == 0 ? "" : "\r\n") + std::to_string(i);
    }
    auto table = std::make_unique<LineTable>();
    LineSplitter splitter(*table);
    splitter.Feed(input);
    splitter.Finish();
    ASSERT_EQ(table->count, LineTable::kCapacity);
    EXPECT_EQ(table->lines[LineTable::kCapacity - 1], "255");
}

}  // namespace
}  // namespace halo
