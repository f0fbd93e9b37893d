// The zone editor's controller, which both windows (Qt on Linux, Win32 on Windows) run: the key
// table, the LED tests and the frames each sends, the live colours, the disk check, the save
// outcomes and the panel's texts, as tables.

#include "halozones/editor_controller.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "halozones/zone_settings.h"
#include "tools/fakes/fake_d2xx.h"
#include "tools/fakes/memory_settings_storage.h"

namespace halozones {
namespace {

constexpr ScreenSize kScreen{1600, 900};
// Right at place 1 and Left at place 2, both sent (Channels 6: a 7-byte frame).
const std::string kConfig =
    "Channels = 6;\r\nRight_X = 90;\r\nRight_Y = 0;\r\nRight_W = 10;\r\nRight_H = 50;\r\n"
    "Left_X = 0;\r\nLeft_Y = 50;\r\nLeft_W = 10;\r\nLeft_H = 50;\r\n";

// Each test gets a fresh fake driver, in-memory storage, document and controller. Members are
// built in declaration order, so storage_ exists before document_ takes it, and document_ and
// leds_ exist before editor_ is built on them.
class EditorControllerTest : public ::testing::Test {
  protected:
    // Stores the text as config.txt, opens it, gives the document the screen size, then tells the
    // controller and keeps whatever box it returns. A second call in one test opens the new text
    // in the same document and controller.
    void Open(const std::string& text, bool readOnly = false) {
        storage_.files["config.txt"] = text;
        document_.Open("config.txt");
        document_.SetScreen(kScreen);
        box_ = editor_.FileOpened(readOnly);
    }
    // Copies the driver's recorded frames into byte vectors so tests can compare them directly.
    // Each call takes a new snapshot, so a size read after more commands includes the later
    // frames.
    std::vector<std::vector<std::uint8_t>> Frames() const {
        std::vector<std::vector<std::uint8_t>> frames;
        for (const auto& frame : driver_.Frames()) {
            frames.push_back(frame);
        }
        return frames;
    }

    halo::FakeD2xx driver_;
    MemoryStorage storage_;
    ZoneDocument document_{storage_};
    // The link reaches the device only through this callable, which hands it the fake driver's
    // API; the dialogs argument goes unused here.
    LedTestLink leds_{[this](halo::MessageDialogs&) { return driver_.Api(); }};
    EditorController editor_{document_, leds_};
    // Empty when FileOpened returned nothing to show.
    std::optional<OpenBox> box_;
};

// Chords are key, then Ctrl, then Shift. Shift with an arrow resizes instead of moving, and Redo
// has two chords. Letters without Ctrl, and Esc with Ctrl, map to no command.
TEST(CommandForKey, OneTableForBothWindows) {
    struct Case {
        KeyChord chord;
        std::optional<Command> command;
    };
    const Case cases[] = {
        {{EditorKey::Left}, Command::MoveLeft},
        {{EditorKey::Right}, Command::MoveRight},
        {{EditorKey::Up}, Command::MoveUp},
        {{EditorKey::Down}, Command::MoveDown},
        {{EditorKey::Left, false, true}, Command::Narrower},
        {{EditorKey::Down, false, true}, Command::Taller},
        {{EditorKey::Tab}, Command::NextZone},
        {{EditorKey::Tab, false, true}, Command::PreviousZone},
        // Esc never quits (it did on Windows): it drops a drag or the selection.
        {{EditorKey::Escape}, Command::Escape},
        {{EditorKey::A, true}, Command::SelectAll},
        {{EditorKey::Z, true}, Command::Undo},
        {{EditorKey::Y, true}, Command::Redo},
        {{EditorKey::Z, true, true}, Command::Redo},
        {{EditorKey::S, true}, Command::Save},
        {{EditorKey::S, true, true}, Command::SaveAs},
        {{EditorKey::L, true}, Command::Layout},
        {{EditorKey::F5}, Command::RefreshPicture},
        {{EditorKey::T, true}, Command::LightZone},
        {{EditorKey::T, true, true}, Command::LiveColours},
        {{EditorKey::Q, true}, Command::Quit},
        {{EditorKey::Menu}, Command::OpenMenu},
        {{EditorKey::S}, std::nullopt},
        {{EditorKey::Q}, std::nullopt},
        {{EditorKey::Escape, true}, std::nullopt},
    };
    // The failure message prints the key as its number with both modifier flags, since a chord has
    // no text form.
    for (const Case& c : cases) {
        EXPECT_EQ(CommandForKey(c.chord), c.command)
            << "key " << static_cast<int>(c.chord.key) << " ctrl " << c.chord.ctrl << " shift "
            << c.chord.shift;
    }
}

// The label is followed by its chord in brackets, written with Ctrl+ and Shift+ prefixes; F5 and
// Esc stand alone.
TEST(ShortcutText, IsWhatTheButtonsShow) {
    EXPECT_EQ(WithShortcut("Save", Command::Save), "Save (Ctrl+S)");
    EXPECT_EQ(WithShortcut("Save as...", Command::SaveAs), "Save as... (Ctrl+Shift+S)");
    EXPECT_EQ(WithShortcut("Show live colours", Command::LiveColours),
              "Show live colours (Ctrl+Shift+T)");
    EXPECT_EQ(WithShortcut("Refresh picture", Command::RefreshPicture), "Refresh picture (F5)");
    EXPECT_EQ(ShortcutText(Command::Escape), "Esc");
}

// Each step is 1 %: MoveLeft takes Right's X from 90 to 89, MoveDown its Y from 0 to 1, Narrower
// its W from 10 to 9 and Taller its H from 50 to 51. Undo takes back only the last step, and Redo
// puts it back.
TEST_F(EditorControllerTest, KeysEditTheSelection) {
    Open(kConfig);
    struct Case {
        Command command;
        ZonePercent right;  // Right after the command
        ZoneMask selection;
    };
    // With nothing selected, NextZone picks place 1, which is Right. Its bit is ZoneBit(0), since
    // bits count from place 1 at 0.
    editor_.Run(Command::NextZone);  // Right, place 1
    // Rows run in order on the same document, so each expected rectangle builds on the row before.
    // Escape and SelectAll change only the selection.
    const Case cases[] = {
        {Command::MoveLeft, {89, 0, 10, 50}, ZoneBit(0)},
        {Command::MoveDown, {89, 1, 10, 50}, ZoneBit(0)},
        {Command::Narrower, {89, 1, 9, 50}, ZoneBit(0)},
        {Command::Taller, {89, 1, 9, 51}, ZoneBit(0)},
        {Command::Undo, {89, 1, 9, 50}, ZoneBit(0)},
        {Command::Redo, {89, 1, 9, 51}, ZoneBit(0)},
        {Command::Escape, {89, 1, 9, 51}, 0},
        {Command::SelectAll, {89, 1, 9, 51}, kAllZones},
        // After Esc nothing is current: the last zone selected (place 14) is; before it, 13.
        {Command::PreviousZone, {89, 1, 9, 51}, ZoneBit(12)},
    };
    for (const Case& c : cases) {
        // These commands are all handled inside the controller, so none asks the window for a
        // step.
        EXPECT_EQ(editor_.Run(c.command), WindowStep::None) << static_cast<int>(c.command);
        EXPECT_EQ(document_.Zones()[0], c.right) << static_cast<int>(c.command);
        EXPECT_EQ(document_.Selection(), c.selection) << static_cast<int>(c.command);
    }
}

// The press selects Right and the move drags it 100 px left. The first Esc puts it back at 90 %
// and keeps it selected; only a second Esc clears the selection.
TEST_F(EditorControllerTest, EscapeDropsADragBeforeTheSelection) {
    Open(kConfig);
    editor_.PointerPressed(1500, 100, false);  // inside Right
    editor_.PointerMoved(1400, 100);
    editor_.Run(Command::Escape);
    EXPECT_EQ(document_.Zones()[0], (ZonePercent{90, 0, 10, 50}));
    EXPECT_EQ(document_.Selection(), ZoneBit(0));
    editor_.Run(Command::Escape);
    EXPECT_EQ(document_.Selection(), 0);
}

// These commands need something only the window can do, so Run returns the step instead of doing
// it.
TEST_F(EditorControllerTest, CommandsThatNeedTheWindow) {
    Open(kConfig);
    EXPECT_EQ(editor_.Run(Command::SaveAs), WindowStep::AskSaveAsPath);
    EXPECT_EQ(editor_.Run(Command::Layout), WindowStep::AskLayout);
    EXPECT_EQ(editor_.Run(Command::RefreshPicture), WindowStep::RetakePicture);
    EXPECT_EQ(editor_.Run(Command::Quit), WindowStep::Close);
    EXPECT_EQ(editor_.Run(Command::OpenMenu), WindowStep::OpenMenu);
}

TEST_F(EditorControllerTest, LightZoneSendsTheSelectionAndCtrlTTogglesIt) {
    Open(kConfig);
    editor_.Run(Command::NextZone);
    editor_.Run(Command::LightZone);
    EXPECT_EQ(editor_.Mode(), LedMode::LightSelected);
    // A frame is 0xFF then three bytes per sent place. Channels 6 gives two places, so seven
    // bytes; the selected place is white and the other dark.
    const std::vector<std::uint8_t> right = {0xFF, 255, 255, 255, 0, 0, 0};
    const std::vector<std::uint8_t> left = {0xFF, 0, 0, 0, 255, 255, 255};
    ASSERT_EQ(Frames().size(), 1u);
    EXPECT_EQ(Frames().back(), right);
    editor_.Run(Command::NextZone);  // a new selection: a new frame
    ASSERT_EQ(Frames().size(), 2u);
    EXPECT_EQ(Frames().back(), left);
    editor_.Tick();  // nothing new to show: no frame
    EXPECT_EQ(Frames().size(), 2u);
    editor_.Run(Command::LightZone);  // the second Ctrl+T switches it off
    EXPECT_EQ(editor_.Mode(), LedMode::Off);
    editor_.Run(Command::NextZone);
    EXPECT_EQ(Frames().size(), 2u);
    // Switching off closes the device, so the last driver call recorded is Close.
    EXPECT_EQ(driver_.Calls().back().function, halo::D2xxFunction::Close);
}

TEST_F(EditorControllerTest, LiveColoursComeFromThePictureAndGoOutEveryTick) {
    Open(kConfig);
    // A 16 x 9 picture scaled to the screen: only its size matters here, so make it the
    // screen's size with the right tenth red and the rest blue.
    std::vector<std::uint8_t> pixels(1600u * 900u * 4u);
    // The vector starts zeroed, so green and the fourth byte stay 0. Columns 1440..1599 are x ≥ 90
    // %, the band Right covers, while Left's 0..10 % band is blue.
    for (std::size_t i = 0; i < 1600u * 900u; ++i) {
        const bool right = i % 1600 >= 1440;
        pixels[4 * i + 0] = right ? 0 : 200;  // blue
        pixels[4 * i + 2] = right ? 200 : 0;  // red
    }
    // 1600 * 4 is the bytes in one row of 4-byte Bgrx32 pixels, with byte 0 blue and byte 2 red as
    // set above.
    const halo::PixelBlock picture{pixels.data(), 1600 * 4, 1600, 900, halo::PixelFormat::Bgrx32};
    editor_.PictureChanged(picture);
    editor_.Run(Command::LiveColours);
    ASSERT_EQ(Frames().size(), 1u);
    const std::vector<std::uint8_t> frame = Frames().back();
    // Place 1 is bytes 1..3 and place 2 bytes 4..6. Right being red and giving frame[1] above
    // frame[3] shows that each place is sent as red, green, blue.
    ASSERT_EQ(frame.size(), 7u);
    EXPECT_GT(frame[1], frame[3]);  // Right: red
    EXPECT_GT(frame[6], frame[4]);  // Left: blue
    editor_.Tick();
    editor_.Tick();
    // Live mode sends on every Tick even when nothing changed: one frame on switching on plus one
    // per tick makes three.
    EXPECT_EQ(Frames().size(), 3u);
    editor_.Run(Command::LiveColours);  // off
    editor_.Tick();
    EXPECT_EQ(Frames().size(), 3u);
}

TEST_F(EditorControllerTest, AZeroLengthFrameIsNotSent) {
    // Channels 255: Halovane's frame is 0 bytes long and it writes nothing.
    Open("Channels = 255;\r\n");
    // The mode still turns on, but with no bytes to send nothing reaches the driver and FramesSent
    // stays 0.
    editor_.Run(Command::NextZone);
    editor_.Run(Command::LightZone);
    EXPECT_EQ(editor_.Mode(), LedMode::LightSelected);
    editor_.Run(Command::NextZone);
    EXPECT_TRUE(Frames().empty());
    EXPECT_EQ(editor_.FramesSent(), 0u);
}

TEST_F(EditorControllerTest, APortThatDoesNotOpenSaysQuitHalovaneFirst) {
    Open(kConfig);
    // Both open calls fail, so whichever one the link uses, no port opens and the mode stays Off.
    driver_.SetStatus(halo::D2xxFunction::OpenEx, 3);  // FT_DEVICE_NOT_OPENED
    driver_.SetStatus(halo::D2xxFunction::Open, 3);
    editor_.Run(Command::LightZone);
    EXPECT_EQ(editor_.Mode(), LedMode::Off);
    // rfind starting at 0 can only match at position 0, so this checks that the line begins with
    // that text.
    EXPECT_EQ(editor_.LedLine().rfind("LEDs off: quit Halovane first", 0), 0u) << editor_.LedLine();
}

TEST_F(EditorControllerTest, TheFileIsComparedWithTheDiskEveryTwoSeconds) {
    Open(kConfig);
    EXPECT_EQ(editor_.FileLine(), "Editing config.txt.");
    // Appending to the stored file makes the disk differ from what was read. The controller
    // notices only on the kDiskCheckTicks-th tick, not on the ticks before it.
    storage_.files["config.txt"] += "Threshold = 3;\r\n";
    for (int tick = 1; tick < EditorController::kDiskCheckTicks; ++tick) {
        editor_.Tick();
    }
    EXPECT_EQ(editor_.FileLine(), "Editing config.txt.");
    editor_.Tick();  // 8 ticks of 250 ms
    EXPECT_EQ(editor_.FileLine(),
              "config.txt has been changed by another program since it was read; Save will ask.");
    // This ties the tick count to a two-second period, so changing either constant alone fails
    // here.
    EXPECT_EQ(EditorController::kTickMs * EditorController::kDiskCheckTicks, 2000);
}

TEST_F(EditorControllerTest, SaveOutcomes) {
    Open(kConfig);
    editor_.Run(Command::NextZone);
    editor_.Run(Command::MoveLeft);
    EXPECT_EQ(editor_.Run(Command::Save), WindowStep::None);
    // One value changed because only Right_X moved, from 90 to 89.
    EXPECT_EQ(editor_.TakeSaveResult(), SaveResult::Wrote);
    EXPECT_EQ(editor_.Message(),
              "Saved config.txt (1 value changed). Halovane reads config.txt when it starts: "
              "start it again to use the new zones.");
    // Changed on disk: the window asks; keeping theirs writes nothing.
    editor_.Run(Command::MoveLeft);
    // An extra line on disk is enough for the file to differ from what was read, so Save asks
    // instead of writing.
    storage_.files["config.txt"] += "\r\n";
    EXPECT_EQ(editor_.Run(Command::Save), WindowStep::AskOverwrite);
    // KeepTheirs leaves the file as it is on disk; SaveOverwriting afterwards still writes over
    // the other program's change.
    editor_.KeepTheirs();
    EXPECT_EQ(editor_.TakeSaveResult(), SaveResult::None);
    EXPECT_EQ(editor_.Message(), "Not saved: config.txt was changed by another program.");
    editor_.SaveOverwriting();
    EXPECT_EQ(editor_.TakeSaveResult(), SaveResult::Wrote);
    // A write the system refuses.
    editor_.Run(Command::MoveLeft);
    // The fake storage fails at the Replace step with this reason, which the message shows in
    // brackets.
    storage_.writeFailure = {WriteStep::Replace, "Permission denied"};
    editor_.Run(Command::Save);
    EXPECT_EQ(editor_.TakeSaveResult(), SaveResult::Failed);
    // TakeSaveResult hands each result out once, then reads None until the next save.
    EXPECT_EQ(editor_.TakeSaveResult(), SaveResult::None);  // once
    EXPECT_EQ(editor_.Message(),
              "Not saved: config.txt could not be replaced (Permission denied). Save as writes "
              "the zones to another file.");
}

// Builds an outcome with just the fields a status uses; the write step and reason matter only for
// WriteFailed.
SaveOutcome Outcome(SaveStatus status, int changedKeys = 0, WriteStep step = WriteStep::None,
                    const char* reason = "") {
    SaveOutcome outcome;
    outcome.status = status;
    outcome.changedKeys = changedKeys;
    outcome.write.failed = step;
    outcome.write.reason = reason;
    return outcome;
}

// The Saved text names the saved file but always says config.txt is what is read at start. The
// WriteFailed text names the .bak, the .new or the file itself, depending on which step failed.
TEST(SaveOutcomeText, EveryOutcome) {
    EXPECT_EQ(SaveOutcomeText(Outcome(SaveStatus::Saved, 2), "c.txt"),
              "Saved c.txt (2 values changed). Halovane reads config.txt when it starts: start "
              "it again to use the new zones.");
    EXPECT_EQ(SaveOutcomeText(Outcome(SaveStatus::Saved, 1), "c.txt"),
              "Saved c.txt (1 value changed). Halovane reads config.txt when it starts: start it "
              "again to use the new zones.");
    EXPECT_EQ(SaveOutcomeText(Outcome(SaveStatus::ChangedOnDisk), "c.txt"),
              "Not saved: c.txt was changed by another program.");
    EXPECT_EQ(SaveOutcomeText(Outcome(SaveStatus::NotOpened), "c.txt"),
              "Not saved: c.txt could not be read, so it is not written over. Save as writes the "
              "zones to another file.");
    EXPECT_EQ(SaveOutcomeText(Outcome(SaveStatus::Refused), "c.txt"),
              "Not saved: Halovane refuses c.txt; correct it in a text editor first.");
    EXPECT_EQ(SaveOutcomeText(Outcome(SaveStatus::NotReadBack), "c.txt"),
              "Not saved: Halovane would not read the new values back from c.txt (it reads only "
              "its first 256 lines).");
    EXPECT_EQ(
        SaveOutcomeText(Outcome(SaveStatus::WriteFailed, 0, WriteStep::KeepBackup, "Disk full"),
                        "c.txt"),
        "Not saved: the old file could not be kept as c.txt.bak (Disk full). Save as writes the "
        "zones to another file.");
    EXPECT_EQ(
        SaveOutcomeText(Outcome(SaveStatus::WriteFailed, 0, WriteStep::WriteTemporary, "Disk full"),
                        "c.txt"),
        "Not saved: c.txt.new could not be written (Disk full). Save as writes the zones to "
        "another file.");
    // A reason with its own full stop (Windows' texts) loses it inside the brackets.
    EXPECT_EQ(
        SaveOutcomeText(Outcome(SaveStatus::WriteFailed, 0, WriteStep::Replace, "Access denied."),
                        "c.txt"),
        "Not saved: c.txt could not be replaced (Access denied). Save as writes the zones to "
        "another file.");
    // Only a count of exactly 1 takes the singular; 0 is plural.
    EXPECT_EQ(ChangedValuesText(0), "0 values changed");
    EXPECT_EQ(ChangedValuesText(1), "1 value changed");
    EXPECT_EQ(ChangedValuesText(56), "56 values changed");
}

TEST_F(EditorControllerTest, AMissingFileSaysFileNotFoundWithOneFullStop) {
    // none.txt is never put in storage, so opening it fails and the defaults are shown.
    document_.Open("none.txt");
    document_.SetScreen(kScreen);
    box_ = editor_.FileOpened(false);
    ASSERT_TRUE(box_);
    EXPECT_EQ(box_->text,
              "Cannot read none.txt: File not found. The zones shown are the defaults; Save as "
              "writes them to another file.");
    // The reason's own full stop must not be doubled by the sentence around it.
    EXPECT_EQ(box_->text.find(".."), std::string::npos);
    // The panel's file line repeats the box text word for word.
    EXPECT_EQ(editor_.FileLine(), box_->text);
}

TEST_F(EditorControllerTest, QuitQuestionsOfferWhatCanSucceed) {
    Open(kConfig);
    // Nothing has changed yet, so quitting asks nothing.
    EXPECT_FALSE(editor_.QuitQuestionText());
    editor_.Run(Command::NextZone);
    editor_.Run(Command::MoveUp);
    editor_.Run(Command::MoveDown);
    // After edits to a readable file, the question defaults to saving first; Save as is not
    // offered, since the file itself can be written.
    ASSERT_TRUE(editor_.QuitQuestionText());
    EXPECT_TRUE(editor_.QuitQuestionText()->saveFirst);
    EXPECT_FALSE(editor_.QuitQuestionText()->saveAs);

    // Refused: nothing can be saved, so the default is to quit without saving.
    Open("Channels = 6;\r\nRight_X = 4 2;\r\n");
    // "4 2" cannot be read as a number, so opening this text returns a box.
    ASSERT_TRUE(box_);
    // Halovane's own box text, then the key and the line.
    EXPECT_EQ(box_->text,
              "'4 2' is not a valid integer value.\nThe key Right_X on line 2 is not a number: "
              "correct it in a text editor and start the editor again; nothing can be saved.");
    EXPECT_EQ(editor_.FileLine(),
              "Halovane refuses config.txt: '4 2' is not a valid integer value.\nThe key Right_X "
              "on line 2 is not a number: correct it in a text editor and start the editor "
              "again; nothing can be saved.");
    editor_.Run(Command::NextZone);
    editor_.Run(Command::MoveLeft);
    const std::optional<QuitQuestion> refused = editor_.QuitQuestionText();
    ASSERT_TRUE(refused);
    // A refused file cannot be saved at all, so the question neither offers Save nor defaults to
    // it.
    EXPECT_FALSE(refused->canSave);
    EXPECT_FALSE(refused->saveFirst);

    // Unreadable: Save as is what can succeed.
    document_.Open("none.txt");
    editor_.FileOpened(false);
    editor_.Run(Command::NextZone);
    editor_.Run(Command::MoveRight);
    const std::optional<QuitQuestion> unreadable = editor_.QuitQuestionText();
    ASSERT_TRUE(unreadable);
    EXPECT_TRUE(unreadable->saveAs);
    EXPECT_TRUE(unreadable->saveFirst);
}

TEST_F(EditorControllerTest, ZonesWithoutPixelsGetNoLabelButALine) {
    // Right and Left placed; every other zone has the default 1 % x 1 %, except Top (place 3),
    // which is 0 wide, and Top1 (place 7), which lies off the screen's right edge.
    Open(kConfig + "Top_W = 0;\r\nTop1_X = 100;\r\nTop1_W = 5;\r\n");
    // Labels hold 0-based zone indices, one below the place number: Top is index 2 (place 3) and
    // Top1 index 6 (place 7).
    std::vector<std::size_t> labelled;
    for (const ZoneLabel& label : editor_.Labels()) {
        labelled.push_back(label.zone);
        EXPECT_GT(label.area.W, 0);
        EXPECT_GT(label.area.H, 0);
    }
    // Top has width 0 and Top1 starts at X 100, the right edge, so neither covers a pixel and both
    // are left out, leaving 12 of the 14 labels.
    EXPECT_EQ(std::count(labelled.begin(), labelled.end(), 2u), 0);
    EXPECT_EQ(std::count(labelled.begin(), labelled.end(), 6u), 0);
    EXPECT_EQ(labelled.size(), 12u);
    // The off-screen line names the same zones by their 1-based place and stem.
    EXPECT_EQ(editor_.OffScreenLine(),
              "Not on the screen (no pixels): place 3 (Top), 7 (Top1). Select one with Tab and "
              "type its X, Y, W, H.");
}

TEST_F(EditorControllerTest, LabelsSayPlaceAndZone) {
    Open(kConfig);
    const std::vector<ZoneLabel> labels = editor_.Labels();
    ASSERT_GE(labels.size(), 3u);
    // Channels 6 is three bytes each for two places, so place 3 is the first label marked not
    // sent.
    EXPECT_EQ(labels[0].text, "Place 1: Right (LED 1)");
    EXPECT_EQ(labels[1].text, "Place 2: Left");
    EXPECT_EQ(labels[2].text, "Place 3: Top - not sent");
}

TEST_F(EditorControllerTest, PanelLines) {
    Open(kConfig);
    EXPECT_EQ(editor_.ZoneLine(), "No zone selected: click a zone, or press Tab.");
    editor_.Run(Command::NextZone);
    EXPECT_EQ(editor_.ZoneLine(), "Place 1 of 14 in the frame: zone Right.");
    // SelectAll keeps place 1 current and adds a line with the count.
    editor_.Run(Command::SelectAll);
    EXPECT_EQ(editor_.ZoneLine(),
              "Place 1 of 14 in the frame: zone Right.\n14 zones selected: the arrows move them "
              "all.");
    // From place 1, PreviousZone wraps round to place 14, Left3, which Channels 6 does not send.
    editor_.Run(Command::PreviousZone);
    EXPECT_EQ(editor_.ZoneLine(),
              "Place 14 of 14 in the frame: zone Left3.\nNot sent: \"Channels\" is 6.");
    editor_.Run(Command::SelectAll);
    EXPECT_EQ(editor_.LedLine(),
              "LEDs: off. Ctrl+T lights the selected zone, Ctrl+Shift+T shows the live colours.");
    EXPECT_EQ(editor_.Title(), "Halovane zones - config.txt");
    // From place 14, NextZone wraps to place 1, and the second one selects Left. Moving it marks
    // the document changed, which the title shows with a star.
    editor_.Run(Command::NextZone);  // Right alone
    editor_.Run(Command::NextZone);  // Left alone
    editor_.Run(Command::MoveUp);
    EXPECT_EQ(editor_.Title(), "Halovane zones - config.txt *");
}

TEST_F(EditorControllerTest, ALayoutSetsChannelsToWhatItSends) {
    Open(kConfig);                        // Channels = 6: Right and Left only
    // A layout sends every zone it places: the default layout places all 14 at three bytes each,
    // so Channels becomes 42.
    editor_.ApplyLayout(CommonLayout{});  // 14 zones: Channels 42
    EXPECT_EQ(document_.Channels(), 42);
    EXPECT_EQ(editor_.Message(),
              "\"Channels\" is now 42 (it was 6), so that Halovane sends every zone of this "
              "layout; Save writes it.");
    EXPECT_TRUE(document_.Dirty());
    editor_.Run(Command::Save);
    // Reading the stored text back confirms Save wrote the new Channels, and Dirty clears.
    EXPECT_EQ(ReadZoneSettings(storage_.files["config.txt"]).channels, 42);
    EXPECT_FALSE(document_.Dirty());
    // A layout of fewer zones sends fewer: 1 right, 1 left, no top, no bottom.
    editor_.ApplyLayout(CommonLayout{1, 1, 0, 0, 10, 0});
    // Two zones at three bytes each give Channels 6.
    EXPECT_EQ(document_.Channels(), 6);
    editor_.Run(Command::NextZone);
    editor_.Run(Command::LightZone);
    ASSERT_EQ(Frames().size(), 1u);
    // 1 + 6 bytes: the frame is sized from the new Channels.
    EXPECT_EQ(Frames().back().size(), 7u);  // the frame follows the new Channels
}

TEST_F(EditorControllerTest, ReadOnlyFile) {
    // A read-only file opens with no box; only the file line says that Save as is needed.
    Open(kConfig, true);
    EXPECT_FALSE(box_);
    EXPECT_EQ(editor_.FileLine(), "config.txt is read-only: Save cannot write it; use Save as.");
}

}  // namespace
}  // namespace halozones
