/*
 * Checks that RewriteZones changes only the bytes of zone values that differ, keeping each
 * number's written form, and that FormatLike writes a value in an old number's form. ExpectRewrite
 * judges each case three ways. The result must match the expected bytes exactly. Halovane's own
 * parser must read every setting key as it read the original, except the edited keys. A second
 * save of the result must reproduce it byte for byte. Edited turns key/value pairs into a full
 * ZoneSet, because RewriteZones takes the whole set and finds the changes itself.
 */
#include "halozones/settings_rewrite.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "halovane/line_splitter.h"
#include "halovane/line_table.h"
#include "halovane/settings_parser.h"
#include "halozones/zone_settings.h"

namespace halozones {
namespace {

struct Edit {
    const char* key;  // a zone key, e.g. "Left_X"
    std::uint16_t value;
};

// One table row: a label for SCOPED_TRACE, the file bytes, the edits to make, and the exact bytes
// the rewrite must produce.
struct RewriteCase {
    const char* name;
    std::string original;
    std::vector<Edit> edits;
    std::string expected;
};

// The zones of `bytes` with the edits made to them.
ZoneSet Edited(const std::string& bytes, const std::vector<Edit>& edits) {
    ZoneSet zones = ReadZoneSettings(bytes).zones;
    for (const Edit& edit : edits) {
        // Every zone and field pair is tried, so a key name that matches none leaves found false
        // and fails the test instead of being ignored.
        bool found = false;
        for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
            for (const ZoneField field : kZoneFields) {
                if (ZoneKey(zone, field) == edit.key) {
                    SetFieldValue(zones[zone], field, edit.value);
                    found = true;
                }
            }
        }
        EXPECT_TRUE(found) << edit.key;
    }
    return zones;
}

// Halovane's reading of every key: the parser's own lookup on the parser's own lines.
std::vector<std::pair<bool, std::uint16_t>> HalovaneReads(const std::string& bytes) {
    // The lines are split by Halovane's own splitter and looked up with its own FindKey, so this
    // check does not depend on the editor's reader.
    auto table = std::make_unique<halo::LineTable>();
    halo::LineSplitter splitter(*table);
    splitter.Feed(bytes);
    splitter.Finish();
    std::vector<std::pair<bool, std::uint16_t>> reads;
    // One entry per key in AllSettingKeys order, so two readings compare position by position.
    // Invalid readings are kept with valid false rather than dropped.
    for (const std::string& key : AllSettingKeys()) {
        const halo::KeyLookup found = halo::FindKey(*table, key);
        reads.emplace_back(found.valid, found.value);
    }
    return reads;
}

// What Halovane should read after the edits: the original readings with the edited keys'
// new values.
std::vector<std::pair<bool, std::uint16_t>> IntendedReads(const std::string& original,
                                                          const std::vector<Edit>& edits) {
    // This starts from what Halovane read in the original. Any key the rewrite disturbs besides
    // the edited ones, such as one sharing a line, then shows up as a mismatch.
    auto reads = HalovaneReads(original);
    const auto keys = AllSettingKeys();
    for (const Edit& edit : edits) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == edit.key) {
                // An edited key must read as valid with its new value, even where the original
                // held an invalid or absent entry.
                reads[i] = {true, edit.value};
            }
        }
    }
    return reads;
}

void ExpectRewrite(const RewriteCase& c) {
    SCOPED_TRACE(c.name);
    // Edited reads the zones from the original itself, so unedited zones pass through at their
    // current values and must cause no change.
    const RewriteResult result = RewriteZones(c.original, Edited(c.original, c.edits));
    ASSERT_EQ(result.problem, RewriteProblem::None);
    EXPECT_EQ(result.bytes, c.expected);
    EXPECT_EQ(HalovaneReads(result.bytes), IntendedReads(c.original, c.edits));
    // Reading the new file back and saving it unchanged writes the same bytes.
    EXPECT_EQ(RewriteZones(result.bytes, ReadZoneSettings(result.bytes).zones).bytes, result.bytes);
}

// Hex prefixes $, 0x and X keep their letters' case. Leading zeros keep the width, so 007 becomes
// 045. A plus sign stays and a minus sign goes. An equal value written differently, such as 010
// for 10, is left untouched. Only the first of two duplicate lines changes, and a final line with
// no line end gets none.
TEST(RewriteZones, ChangesOnlyTheValuesThatChanged) {
    const RewriteCase cases[] = {
        {"LF, one value",
         "Left_X = 0;\nLeft_Y = 5;\n",
         {{"Left_X", 7}},
         "Left_X = 7;\nLeft_Y = 5;\n"},
        {"CRLF with tabs and a note",
         "Right_X =\t90 ;\tright edge\r\nRight_Y = 75;\r\n",
         {{"Right_X", 85}, {"Right_Y", 3}},
         "Right_X =\t85 ;\tright edge\r\nRight_Y = 3;\r\n"},
        {"unchanged values are not touched",
         "Top_X = 010;\nTop_Y = $0;\n",
         {{"Top_X", 10}},
         "Top_X = 010;\nTop_Y = $0;\n"},
        {"hexadecimal keeps its prefix and case",
         "Top_W = $1B;\nTop_H = 0x0a;\nTop1_W=X0F;\n",
         {{"Top_W", 30}, {"Top_H", 50}, {"Top1_W", 100}},
         "Top_W = $1E;\nTop_H = 0x32;\nTop1_W=X64;\n"},
        {"leading zeros and a plus sign kept",
         "Left_W = 007;\nLeft_H = +5;\nLeft1_W = $00FF;\n",
         {{"Left_W", 45}, {"Left_H", 6}, {"Left1_W", 5}},
         "Left_W = 045;\nLeft_H = +6;\nLeft1_W = $0005;\n"},
        {"a minus sign is dropped", "Left_W = -1;\n", {{"Left_W", 20}}, "Left_W = 20;\n"},
        {"the first of two lines counts",
         "Left_W = 10;\nLeft_W = 20;\n",
         {{"Left_W", 12}},
         "Left_W = 12;\nLeft_W = 20;\n"},
        {"final line without line end",
         "Channels = 42;\nLeft_X = 4;",
         {{"Left_X", 9}},
         "Channels = 42;\nLeft_X = 9;"},
    };
    for (const RewriteCase& c : cases) {
        ExpectRewrite(c);
    }
}

// A line may also name another key in its note, or hold a second setting. The edited key then gets
// a new line inserted before it, which Halovane finds first, and the old line stays whole so the
// other key reads as before. Only a note that names no key is edited in place.
TEST(RewriteZones, KeepsOtherKeysOfASharedLine) {
    const RewriteCase cases[] = {
        // The note names Left_X, so Halovane takes Left_X from the Right_X line: changing that
        // value would move both zones. Left_X gets a line of its own before it.
        {"note naming another key",
         "Right_X = 90; wider than Left_X\nLeft_X = 0;\n",
         {{"Left_X", 3}},
         "Left_X = 3;\nRight_X = 90; wider than Left_X\nLeft_X = 0;\n"},
        {"both keys of the shared line",
         "Right_X = 90; wider than Left_X\r\n",
         {{"Left_X", 3}, {"Right_X", 80}},
         "Right_X = 80;\r\nLeft_X = 3;\r\nRight_X = 90; wider than Left_X\r\n"},
        {"two settings on one line",
         "Left_X = 0; Left_Y = 5;\n",
         {{"Left_Y", 9}},
         "Left_Y = 9;\nLeft_X = 0; Left_Y = 5;\n"},
        {"a note naming a general key",
         "Bottom_H = 15; as high as Threshold\nThreshold = 3;\n",
         {{"Bottom_H", 10}},
         "Bottom_H = 10;\nBottom_H = 15; as high as Threshold\nThreshold = 3;\n"},
        {"a note that names no key stays shared-free",
         "Top2_Y = 1; top edge\n",
         {{"Top2_Y", 0}},
         "Top2_Y = 0; top edge\n"},
    };
    for (const RewriteCase& c : cases) {
        ExpectRewrite(c);
    }
}

// Absent keys go into a block at the end: a blank line, "Zones" and a dashed line. The file's CRLF
// is copied, a missing final line end is added first, and an empty file gets no blank line.
// Right_W is written before Left_X although it was edited after it, so the order is not the edit
// order.
TEST(RewriteZones, AddsMissingKeysInAZonesBlock) {
    const RewriteCase cases[] = {
        {"LF",
         "Channels = 42;\n",
         {{"Left_X", 0}, {"Right_W", 10}},
         "Channels = 42;\n\nZones\n-----\nRight_W = 10;\nLeft_X = 0;\n"},
        {"CRLF",
         "Channels = 42;\r\n",
         {{"Left_X", 0}},
         "Channels = 42;\r\n\r\nZones\r\n-----\r\nLeft_X = 0;\r\n"},
        {"final line without line end",
         "Channels = 42;",
         {{"Left_X", 0}},
         "Channels = 42;\n\nZones\n-----\nLeft_X = 0;\n"},
        {"empty file", "", {{"Top_H", 5}}, "Zones\n-----\nTop_H = 5;\n"},
        {"before a Ctrl-Z that ends the file",
         "Channels = 42;\n\x1aLeft_X = 50;\n",
         {{"Left_X", 0}},
         "Channels = 42;\n\nZones\n-----\nLeft_X = 0;\n\x1aLeft_X = 50;\n"},
        {"a missing key beside a present one",
         "Left_X = 2;\n",
         {{"Left_X", 3}, {"Left_Y", 4}},
         "Left_X = 3;\n\nZones\n-----\nLeft_Y = 4;\n"},
    };
    for (const RewriteCase& c : cases) {
        ExpectRewrite(c);
    }
}

TEST(RewriteZones, TheSampleFileChangesOnlyItsEditedValues) {
    std::ifstream in(HALO_SOURCE_DIR "/assets/config.txt", std::ios::binary);
    const std::string sample{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(sample.empty());
    std::string expected = sample;
    // find replaces the first occurrence in the sample, which is the line the rewrite must change,
    // and ExpectRewrite below must reproduce exactly this string.
    for (const auto& [from, to] :
         std::vector<std::pair<std::string, std::string>>{{"Right_X = 90;", "Right_X = 85;"},
                                                          {"Bottom1_W = 26;", "Bottom1_W = 6;"},
                                                          {"Left3_H = 25;", "Left3_H = 100;"}}) {
        const std::size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    }
    ExpectRewrite(
        {"sample", sample, {{"Right_X", 85}, {"Bottom1_W", 6}, {"Left3_H", 100}}, expected});
}

TEST(RewriteZones, RefusesWhatCannotBeWrittenSafely) {
    // A file Halovane refuses is not rewritten.
    EXPECT_EQ(RewriteZones("Channels = 4 2;\n", ZoneSet{}).problem, RewriteProblem::Refused);
    // Past Halovane's 256 lines a new line would never be read.
    std::string longFile;
    for (int i = 0; i < 256; ++i) {
        longFile += "line\n";
    }
    ZoneSet zones;
    zones[0].X = 50;
    const RewriteResult result = RewriteZones(longFile, zones);
    EXPECT_EQ(result.problem, RewriteProblem::NotReadBack);
    // A refused rewrite offers no bytes at all, not a partial result.
    EXPECT_TRUE(result.bytes.empty());
}

// Examples: "00" with 7 keeps two digits as "07". "$ff" with 10 stays lowercase as "$a", while
// "$FF" gives "$A". "0X1" with 255 keeps its prefix as "0XFF", and "-$10" loses its minus. Each
// output must parse back through halo::ParseInteger to the value, so the kept form never changes
// what is read.
TEST(FormatLike, KeepsTheNumbersForm) {
    const struct {
        const char* old;
        std::uint16_t value;
        const char* expected;
    } cases[] = {
        {"5", 100, "100"},    {"100", 5, "5"},       {"00", 7, "07"},   {"+1", 0, "+0"},
        {"-3", 3, "3"},       {"$2A", 42, "$2A"},    {"$ff", 10, "$a"}, {"$FF", 10, "$A"},
        {"0X1", 255, "0XFF"}, {"x0001", 1, "x0001"}, {"$0", 64, "$40"}, {"-$10", 64, "$40"},
        {"$1a2B", 1, "$1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatLike(c.old, c.value), c.expected) << c.old << " " << c.value;
        EXPECT_EQ(halo::ParseInteger(c.expected), c.value) << c.expected;
    }
}

}  // namespace
}  // namespace halozones

namespace halozones {
namespace {

// The layout generator's "Channels": its value replaced in place like a zone key's, or a line
// added when the file has none; left alone when it is already right.
TEST(RewriteZones, SetsChannelsWhenAsked) {
    // The note after the value and the CRLF line ends must survive the in-place change of Channels
    // from 6 to 42.
    const std::string original = "Channels = 6; // two zones\r\nRight_X = 90;\r\n";
    ZoneSet zones = ReadZoneSettings(original).zones;
    const RewriteResult set = RewriteZones(original, zones, 42);
    ASSERT_EQ(set.problem, RewriteProblem::None);
    EXPECT_EQ(set.bytes, "Channels = 42; // two zones\r\nRight_X = 90;\r\n");
    EXPECT_EQ(set.changedKeys, 1);
    EXPECT_EQ(ReadZoneSettings(set.bytes).channels, 42);
    // Passing the value already in the file changes nothing: the bytes equal the original and
    // changedKeys is 0.
    const RewriteResult same = RewriteZones(original, zones, 6);
    EXPECT_EQ(same.bytes, original);
    EXPECT_EQ(same.changedKeys, 0);
    // A file with no Channels line gets one added. Only its read-back value is checked here, not
    // where the line goes.
    const RewriteResult added = RewriteZones("Right_X = 90;\n", zones, 9);
    ASSERT_EQ(added.problem, RewriteProblem::None);
    EXPECT_EQ(ReadZoneSettings(added.bytes).channels, 9);
}

}  // namespace
}  // namespace halozones
