/*
 * Drives ZoneDocument through an in-memory MemoryStorage on a 1600 by 900 screen, so pointer
 * positions in pixels turn into whole-percent zone edits. The fixture opens a file with two zones,
 * Right as zone 0 and Left as zone 1, and sets the screen before any pointer call. The tests
 * follow gestures and key edits into the undo stack and the Dirty flag. They cover selection by
 * click, Ctrl+click, band and Tab, and saving with the changed-on-disk check and write failures.
 * They also cover opening unreadable or refused files and the byte layout of BuildTestFrame.
 */
#include "halozones/zone_document.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tools/fakes/memory_settings_storage.h"

namespace halozones {

// Declared here so gtest finds it by argument-dependent lookup and prints ZonePercent values in
// failed comparisons.
void PrintTo(const ZonePercent& z, std::ostream* os);

namespace {

constexpr ScreenSize kScreen{1600, 900};  // 16 pixels per percent across, 9 down

class ZoneDocumentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        storage_.files["config.txt"] =
            "Channels = 6;\r\nRight_X = 90;\r\nRight_Y = 0;\r\nRight_W = 10;\r\nRight_H = 50;\r\n"
            "Left_X = 0;\r\nLeft_Y = 50;\r\nLeft_W = 10;\r\nLeft_H = 50;\r\n";
        // SetScreen comes after Open, and every pointer coordinate below is converted with this
        // screen size.
        ASSERT_EQ(doc_.Open("config.txt"), OpenState::Ok);
        doc_.SetScreen(kScreen);
    }
    MemoryStorage storage_;
    // Declared after storage_, so storage_ is constructed first and the document is handed a built
    // storage.
    ZoneDocument doc_{storage_};
};

// The release at 1420, 118 lies 80 and 18 pixels from the press, which is 5 and 2 percent at 16
// and 9 pixels per percent, so Right goes from 90, 0 to 85, 2. Undo restores the whole drag at
// once and clears Dirty.
TEST_F(ZoneDocumentTest, ADragIsOneUndoStep) {
    // Press inside Right (1440..1600 x 0..450), drag 5 % left and 2 % down in small steps.
    doc_.PointerPressed(1500, 100, false);
    EXPECT_EQ(doc_.Selection(), ZoneBit(0));
    for (int step = 1; step <= 10; ++step) {
        doc_.PointerMoved(1500 - 8 * step, 100 + step * 18 / 10);
    }
    doc_.PointerReleased(1420, 118);
    EXPECT_EQ(doc_.Zones()[0], (ZonePercent{85, 2, 10, 50}));
    EXPECT_TRUE(doc_.Dirty());
    doc_.Undo();
    EXPECT_EQ(doc_.Zones()[0], (ZonePercent{90, 0, 10, 50}));
    EXPECT_FALSE(doc_.Dirty());
    EXPECT_FALSE(doc_.CanUndo());
    doc_.Redo();
    EXPECT_EQ(doc_.Zones()[0], (ZonePercent{85, 2, 10, 50}));
}

TEST_F(ZoneDocumentTest, UndoAndRedoFollowEveryKindOfChange) {
    doc_.Select(1);                                       // Left: 0, 50, 10, 50
    EXPECT_TRUE(doc_.MoveSelection(1, 0));                // 1, 50, 10, 50
    EXPECT_TRUE(doc_.GrowSelection(0, -5));               // 1, 50, 10, 45
    EXPECT_TRUE(doc_.SetCurrentValue(ZoneField::W, 20));  // 1, 50, 20, 45
    // From X 1 the move clamps to 0 and still returns true, because the zone did move by one.
    EXPECT_TRUE(doc_.MoveSelection(-5, 0));               // stops at the left edge
    const std::vector<ZonePercent> states = {
        {0, 50, 10, 50}, {1, 50, 10, 50}, {1, 50, 10, 45}, {1, 50, 20, 45}, {0, 50, 20, 45}};
    EXPECT_EQ(doc_.Zones()[1], states[4]);
    // Four undos walk back through states 3 to 0, one per change above.
    for (int i = 3; i >= 0; --i) {
        doc_.Undo();
        EXPECT_EQ(doc_.Zones()[1], states[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_FALSE(doc_.CanUndo());
    doc_.Redo();
    doc_.Redo();
    EXPECT_EQ(doc_.Zones()[1], states[2]);
    // A new change after undoing drops what was undone.
    EXPECT_TRUE(doc_.MoveSelection(0, -1));
    EXPECT_FALSE(doc_.CanRedo());
    EXPECT_EQ(doc_.Zones()[1], (ZonePercent{1, 49, 10, 45}));
    // A change that changes nothing is no step: undoing takes back the move above.
    EXPECT_FALSE(doc_.SetCurrentValue(ZoneField::Y, 49));
    doc_.Undo();
    EXPECT_EQ(doc_.Zones()[1], states[2]);
}

TEST_F(ZoneDocumentTest, SelectionByClickCtrlClickBandAndTab) {
    doc_.PointerPressed(50, 600, false);  // Left's body
    doc_.PointerReleased(50, 600);
    EXPECT_EQ(doc_.Selection(), ZoneBit(1));
    doc_.PointerPressed(1500, 100, true);  // Ctrl+click adds Right
    doc_.PointerReleased(1500, 100);
    EXPECT_EQ(doc_.Selection(), ZoneBit(0) | ZoneBit(1));
    // The zone just clicked becomes Current, here Right, zone 0.
    EXPECT_EQ(doc_.Current(), 0u);
    // The arrow keys move both together, so each edge one of them touches stops the pair:
    // Right touches the right and top edges, Left the left and bottom ones.
    EXPECT_FALSE(doc_.MoveSelection(1, 0));
    EXPECT_FALSE(doc_.MoveSelection(-1, 0));
    EXPECT_FALSE(doc_.MoveSelection(0, 1));
    EXPECT_FALSE(doc_.MoveSelection(0, -1));
    // Shrinking both heights by 10 frees the bottom edge, with Right ending at 40 % and Left at 90
    // %, so the move down by 3 succeeds for both.
    EXPECT_TRUE(doc_.GrowSelection(0, -10));
    EXPECT_TRUE(doc_.MoveSelection(0, 3));
    EXPECT_EQ(doc_.Zones()[0], (ZonePercent{90, 3, 10, 40}));
    EXPECT_EQ(doc_.Zones()[1], (ZonePercent{0, 53, 10, 40}));
    // A band from an empty spot over the screen's middle selects the zones it touches.
    doc_.PointerPressed(800, 300, false);
    EXPECT_EQ(doc_.Selection(), 0);
    doc_.PointerMoved(1450, 500);
    EXPECT_TRUE(doc_.Band().has_value());
    // The band spans 800 to 1450 across and 300 to 500 down. It reaches Right, which starts at
    // 1440 and spans 27 to 387 down, but not Left, which ends at 160 across.
    doc_.PointerReleased(1450, 500);
    EXPECT_EQ(doc_.Selection(), ZoneBit(0));
    EXPECT_FALSE(doc_.Band().has_value());
    // Tab walks the frame order and wraps.
    doc_.Select(12);
    doc_.SelectNext(false);
    EXPECT_EQ(doc_.Current(), 13u);
    doc_.SelectNext(false);
    EXPECT_EQ(doc_.Current(), 0u);
    doc_.SelectNext(true);
    EXPECT_EQ(doc_.Selection(), ZoneBit(13));
}

TEST_F(ZoneDocumentTest, ResizingFromACornerAndCancelling) {
    // Right's bottom-left corner is at 1440, 450.
    doc_.PointerPressed(1441, 449, false);
    doc_.PointerMoved(1441 - 160, 449 + 90);
    EXPECT_EQ(doc_.Zones()[0], (ZonePercent{80, 0, 20, 60}));
    doc_.CancelPointer();
    EXPECT_EQ(doc_.Zones()[0], (ZonePercent{90, 0, 10, 50}));
    EXPECT_FALSE(doc_.CanUndo());
}

// Right_X goes from 90 to 80. The expected bytes are the opened bytes with that one change, so the
// forced save drops the line written to the file in between.
TEST_F(ZoneDocumentTest, SavesOnlyTheChangedValuesAndAsksAboutAChangedFile) {
    doc_.Select(0);
    doc_.MoveSelection(-10, 0);
    const std::string opened = storage_.files["config.txt"];
    // Someone else wrote the file since it was opened: nothing is written without asking.
    storage_.files["config.txt"] = opened + "Threshold = 3;\r\n";
    EXPECT_EQ(doc_.Save(false).status, SaveStatus::ChangedOnDisk);
    EXPECT_EQ(storage_.writes, 0);
    const SaveOutcome saved = doc_.Save(true);
    EXPECT_EQ(saved.status, SaveStatus::Saved);
    EXPECT_EQ(saved.changedKeys, 1);
    std::string expected = opened;
    expected.replace(expected.find("Right_X = 90"), 12, "Right_X = 80");
    EXPECT_EQ(storage_.files["config.txt"], expected);
    EXPECT_FALSE(doc_.Dirty());
    EXPECT_FALSE(doc_.ChangedOnDisk());
    // A failed write keeps the document dirty and says why.
    doc_.MoveSelection(1, 0);
    // The fake storage's failure is set before this save and cleared before SaveAs.
    storage_.writeFailure = {WriteStep::Replace, "Permission denied"};
    const SaveOutcome failed = doc_.Save(false);
    EXPECT_EQ(failed.status, SaveStatus::WriteFailed);
    EXPECT_EQ(failed.write.reason, "Permission denied");
    EXPECT_TRUE(doc_.Dirty());
    // Save as writes elsewhere and makes that the document's file.
    storage_.writeFailure = {};
    EXPECT_EQ(doc_.SaveAs("copy.txt").status, SaveStatus::Saved);
    EXPECT_EQ(doc_.Path(), "copy.txt");
    EXPECT_NE(storage_.files["copy.txt"].find("Right_X = 81;"), std::string::npos);
}

// A missing file still yields a document with default zones of 1, 1, 1, 1. Save has no opened file
// to write to, while SaveAs writes only an LF Zones block for the one changed key, Left1_X of zone
// 5.
TEST(ZoneDocument, UnreadableAndRefusedFiles) {
    MemoryStorage storage;
    ZoneDocument doc(storage);
    EXPECT_EQ(doc.Open("missing.txt"), OpenState::Unreadable);
    EXPECT_EQ(doc.OpenError(), "File not found");
    EXPECT_EQ(doc.Zones()[5], (ZonePercent{1, 1, 1, 1}));
    doc.Select(5);
    doc.SetCurrentValue(ZoneField::X, 40);
    EXPECT_EQ(doc.Save(false).status, SaveStatus::NotOpened);
    EXPECT_EQ(storage.writes, 0);
    EXPECT_EQ(doc.SaveAs("new.txt").status, SaveStatus::Saved);
    EXPECT_EQ(storage.files["new.txt"], "Zones\n-----\nLeft1_X = 40;\n");

    // The file is refused at Left_Y, but values read before it, such as Left_X, remain. Neither
    // Save nor SaveAs may write anything from a refused file.
    storage.files["bad.txt"] = "Channels = 42;\nLeft_X = 0;\nLeft_Y = 4 2;\n";
    EXPECT_EQ(doc.Open("bad.txt"), OpenState::Refused);
    EXPECT_EQ(doc.OpenError(), "'4 2' is not a valid integer value.");
    EXPECT_EQ(doc.Zones()[1].X, 0);  // read before the failing key
    doc.Select(1);
    doc.MoveSelection(1, 0);
    EXPECT_EQ(doc.Save(true).status, SaveStatus::Refused);
    EXPECT_EQ(doc.SaveAs("other.txt").status, SaveStatus::Refused);
    EXPECT_EQ(storage.files.count("other.txt"), 0u);
}

// A frame is 0xFF followed by Channels bytes, three per zone in zone order, with 255 for lit zones
// and 0 otherwise. Channels 6 gives 7 bytes, Channels 4 cuts zone 1 after one byte, Channels 0
// leaves 0xFF alone, and Channels 255 gives nothing.
TEST(TestFrame, LightsTheSelectedZonesInHalovanesFrame) {
    const struct {
        const char* name;
        std::uint16_t channels;
        ZoneMask lit;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {"slot 2 of two", 6, ZoneBit(1), {0xFF, 0, 0, 0, 255, 255, 255}},
        {"slot 1, frame cuts slot 2", 4, ZoneBit(0) | ZoneBit(1), {0xFF, 255, 255, 255, 255}},
        {"nothing sent", 0, ZoneBit(0), {0xFF}},
        {"Channels 255 writes nothing", 255, kAllZones, {}},
        {"Channels 45: three zero bytes after the zones", 45, ZoneBit(13),
         [] {
             // 1 + 45 bytes. Zone 13 sits at 1 + 13 × 3 = 40 to 42, and bytes 43 to 45 after it
             // stay zero.
             std::vector<std::uint8_t> v(46, 0);
             v[0] = 0xFF;
             v[40] = v[41] = v[42] = 255;
             return v;
         }()},
    };
    for (const auto& c : cases) {
        std::array<std::uint8_t, kMaxFrameLength> frame{};
        // Filling with 0xAA first shows that every byte up to the returned length, zeros included,
        // is written by BuildTestFrame.
        frame.fill(0xAA);
        const std::size_t length = BuildTestFrame(c.channels, c.lit, frame);
        EXPECT_EQ(std::vector<std::uint8_t>(frame.begin(), frame.begin() + length), c.expected)
            << c.name;
    }
}

}  // namespace
}  // namespace halozones
