/*
 * Maps key chords to commands through one table, runs the commands against the ZoneDocument, and
 * keeps the editor's derived state in step with it. The calls that edit or save the document end
 * in Follow. Follow compares the document's revision with followedRevision_ and, only when it
 * moved, recomputes the zone colours from the stored picture and, in an LED test mode, sends a new
 * frame. Tick drives the periodic disk check and the repeated live-colour frames. The remaining
 * methods build the panel's texts and labels from the document's zones, selection and "Channels".
 */
#include "halozones/editor_controller.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "halovane/config_error.h"
#include "halovane/program_names.h"
#include "halovane/zone_layout.h"
#include "halozones/zone_colours.h"
#include "halozones/zone_settings.h"

namespace halozones {

namespace {

// One row of kKeys; several rows may share a command, as Redo has both Ctrl+Y and Ctrl+Shift+Z.
struct KeyBinding {
    KeyChord chord;
    Command command;
};

// The one key table of both windows.
constexpr KeyBinding kKeys[] = {
    {{EditorKey::Left, false, false}, Command::MoveLeft},
    {{EditorKey::Right, false, false}, Command::MoveRight},
    {{EditorKey::Up, false, false}, Command::MoveUp},
    {{EditorKey::Down, false, false}, Command::MoveDown},
    {{EditorKey::Left, false, true}, Command::Narrower},
    {{EditorKey::Right, false, true}, Command::Wider},
    {{EditorKey::Up, false, true}, Command::Shorter},
    {{EditorKey::Down, false, true}, Command::Taller},
    {{EditorKey::Tab, false, false}, Command::NextZone},
    {{EditorKey::Tab, false, true}, Command::PreviousZone},
    {{EditorKey::Escape, false, false}, Command::Escape},
    {{EditorKey::A, true, false}, Command::SelectAll},
    {{EditorKey::Z, true, false}, Command::Undo},
    {{EditorKey::Y, true, false}, Command::Redo},
    {{EditorKey::Z, true, true}, Command::Redo},
    {{EditorKey::S, true, false}, Command::Save},
    {{EditorKey::S, true, true}, Command::SaveAs},
    {{EditorKey::L, true, false}, Command::Layout},
    {{EditorKey::F5, false, false}, Command::RefreshPicture},
    {{EditorKey::T, true, false}, Command::LightZone},
    {{EditorKey::T, true, true}, Command::LiveColours},
    {{EditorKey::Q, true, false}, Command::Quit},
    {{EditorKey::Menu, false, false}, Command::OpenMenu},
};

// The key part of a shortcut text, as ShortcutText appends it after any "Ctrl+" and "Shift+".
const char* KeyName(EditorKey key) {
    switch (key) {
        case EditorKey::Left:
            return "Left";
        case EditorKey::Right:
            return "Right";
        case EditorKey::Up:
            return "Up";
        case EditorKey::Down:
            return "Down";
        case EditorKey::Tab:
            return "Tab";
        case EditorKey::Escape:
            return "Esc";
        case EditorKey::Menu:
            return "Menu";
        case EditorKey::F5:
            return "F5";
        case EditorKey::A:
            return "A";
        case EditorKey::L:
            return "L";
        case EditorKey::Q:
            return "Q";
        case EditorKey::S:
            return "S";
        case EditorKey::T:
            return "T";
        case EditorKey::Y:
            return "Y";
        case EditorKey::Z:
            return "Z";
    }
    // Reached only for a value outside the enumerators; the shortcut text then ends in its
    // modifiers.
    return "";
}

// The zone's stem from halovane's zone table, indexed by the zone's place in the frame.
std::string Stem(std::size_t zone) {
    return std::string(halo::ZoneTable[zone].Stem);
}

// The zone's pixels that lie on the screen (W or H 0 when none do).
PixelRect OnScreen(const PixelRect& rect, ScreenSize screen) {
    // Works in 64 bits so that X + W cannot overflow an int32 before being clipped; a negative W
    // or H counts as 0. Example: X = -10, W = 30 on a 1920-wide screen gives left 0 and right 20,
    // so W becomes 20.
    const std::int64_t left = std::max<std::int64_t>(rect.X, 0);
    const std::int64_t top = std::max<std::int64_t>(rect.Y, 0);
    const std::int64_t right =
        std::min<std::int64_t>(std::int64_t{rect.X} + std::max(rect.W, 0), screen.width);
    const std::int64_t bottom =
        std::min<std::int64_t>(std::int64_t{rect.Y} + std::max(rect.H, 0), screen.height);
    // Empty when the clipped span has no width or height, which Labels and OffScreenLine test by W
    // or H being 0.
    if (right <= left || bottom <= top) {
        return {};
    }
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
            static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)};
}

}  // namespace

// Linear search of kKeys that needs the key and both modifiers to match exactly; Ctrl+Shift+A, for
// instance, matches nothing and gives nullopt.
std::optional<Command> CommandForKey(KeyChord chord) {
    for (const KeyBinding& binding : kKeys) {
        if (binding.chord.key == chord.key && binding.chord.ctrl == chord.ctrl &&
            binding.chord.shift == chord.shift) {
            return binding.command;
        }
    }
    return std::nullopt;
}

// Returns the first row for the command, so Redo gives Ctrl+Y, not Ctrl+Shift+Z.
std::optional<KeyChord> KeyFor(Command command) {
    for (const KeyBinding& binding : kKeys) {
        if (binding.command == command) {
            return binding.chord;
        }
    }
    return std::nullopt;
}

// Built from the first row, in the same order as KeyFor: Ctrl before Shift, then the key name, so
// SaveAs gives "Ctrl+Shift+S".
std::string ShortcutText(Command command) {
    for (const KeyBinding& binding : kKeys) {
        if (binding.command == command) {
            std::string text;
            if (binding.chord.ctrl) {
                text += "Ctrl+";
            }
            if (binding.chord.shift) {
                text += "Shift+";
            }
            return text + KeyName(binding.chord.key);
        }
    }
    return {};
}

std::string WithShortcut(const std::string& caption, Command command) {
    const std::string keys = ShortcutText(command);
    // A command without a key keeps the bare caption, with no empty brackets.
    return keys.empty() ? caption : caption + " (" + keys + ")";
}

EditorController::EditorController(ZoneDocument& document, LedTestLink& leds)
    : document_(document), leds_(leds) {}

// Closing the LED link here means a test mode left on doesn't outlive the editor.
EditorController::~EditorController() {
    leds_.Close();
}

std::optional<OpenBox> EditorController::FileOpened(bool readOnly) {
    // Takes the current revision as already followed, so the first Follow after opening does
    // nothing unless an edit has happened; the colours are worked out directly instead.
    followedRevision_ = document_.Revision();
    if (havePicture_) {
        WorkOutZoneColours(picture_, document_.Zones(), document_.Adjustments(), colours_);
    }
    const std::string& path = document_.Path();
    switch (document_.State()) {
        // A refused file gets halovane's own title on its box; the file line adds the path and the
        // same reason.
        case OpenState::Refused: {
            // Halovane's own box text, then where the fault is.
            const std::string where = "The key " + document_.RefusedKey() + " on line " +
                                      std::to_string(document_.RefusedLine()) +
                                      " is not a number: correct it in a text editor and start "
                                      "the editor again; nothing can be saved.";
            fileLine_ = "Halovane refuses " + path + ": " + document_.OpenError() + "\n" + where;
            return OpenBox{halovane::kApplicationTitle, document_.OpenError() + "\n" + where};
        }
        // The box repeats the file line word for word under the editor's own caption.
        case OpenState::Unreadable:
            fileLine_ = "Cannot read " + path + ": " + halo::AppendFullStop(document_.OpenError()) +
                        " The zones shown are the defaults; Save as writes them to another file.";
            return OpenBox{"Zone editor", fileLine_};
        // A usable file shows no box; only the file line says whether Save can write it.
        case OpenState::Ok:
            fileLine_ = readOnly ? path + " is read-only: Save cannot write it; use Save as."
                                 : "Editing " + path + ".";
            break;
    }
    return std::nullopt;
}

// Commands that need a dialog or the window only return a step; the rest act at once. Follow runs
// after every command, so any edit is reflected in the colours and LEDs before the window acts on
// the step.
WindowStep EditorController::Run(Command command) {
    WindowStep step = WindowStep::None;
    switch (command) {
        case Command::Save:
            step = Save();
            break;
        case Command::SaveAs:
            step = WindowStep::AskSaveAsPath;
            break;
        case Command::Layout:
            step = WindowStep::AskLayout;
            break;
        case Command::RefreshPicture:
            step = WindowStep::RetakePicture;
            break;
        case Command::LightZone:
            // A second LightZone switches the test off; from live mode it switches straight to
            // lighting the selection.
            SetLedMode(mode_ == LedMode::LightSelected ? LedMode::Off : LedMode::LightSelected);
            break;
        case Command::LiveColours:
            SetLedMode(mode_ == LedMode::LiveColours ? LedMode::Off : LedMode::LiveColours);
            break;
        case Command::Quit:
            step = WindowStep::Close;
            break;
        case Command::OpenMenu:
            step = WindowStep::OpenMenu;
            break;
        default:
            EditZones(command);
            break;
    }
    Follow();
    return step;
}

void EditorController::EditZones(Command command) {
    switch (command) {
        case Command::MoveLeft:
            document_.MoveSelection(-1, 0);
            break;
        case Command::MoveRight:
            document_.MoveSelection(1, 0);
            break;
        case Command::MoveUp:
            document_.MoveSelection(0, -1);
            break;
        case Command::MoveDown:
            document_.MoveSelection(0, 1);
            break;
        case Command::Narrower:
            document_.GrowSelection(-1, 0);
            break;
        case Command::Wider:
            document_.GrowSelection(1, 0);
            break;
        case Command::Shorter:
            document_.GrowSelection(0, -1);
            break;
        case Command::Taller:
            document_.GrowSelection(0, 1);
            break;
        case Command::NextZone:
            document_.SelectNext(false);
            break;
        case Command::PreviousZone:
            document_.SelectNext(true);
            break;
        case Command::Escape:
            // Escape first cancels an ongoing drag and only clears the selection when nothing is
            // being dragged.
            document_.Dragging() ? document_.CancelPointer() : document_.ClearSelection();
            break;
        case Command::SelectAll:
            SelectAll();
            break;
        case Command::Undo:
            document_.Undo();
            break;
        case Command::Redo:
            document_.Redo();
            break;
        default:
            break;  // the commands Run handles itself
    }
}

// ToggleSelected is used for both selecting and deselecting, so each zone is checked before it is
// toggled.
void EditorController::SelectAll() {
    // Every zone; the current zone (the one the fields show) stays the current one.
    const std::optional<std::size_t> current = document_.Current();
    for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
        // When there is no current zone, the comparison with the empty optional is always unequal
        // and every unselected zone is toggled on.
        if (zone != current && !document_.IsSelected(zone)) {
            document_.ToggleSelected(zone);
        }
    }
    // The current zone is toggled last: first off when it was already selected, then on. Its final
    // toggle therefore comes after all the others.
    if (current) {
        if (document_.IsSelected(*current)) {
            document_.ToggleSelected(*current);
        }
        document_.ToggleSelected(*current);
    }
}

void EditorController::PointerPressed(std::int32_t x, std::int32_t y, bool ctrl) {
    document_.PointerPressed(x, y, ctrl);
    Follow();
}

void EditorController::PointerMoved(std::int32_t x, std::int32_t y) {
    document_.PointerMoved(x, y);
    Follow();
}

void EditorController::PointerReleased(std::int32_t x, std::int32_t y) {
    document_.PointerReleased(x, y);
    Follow();
}

void EditorController::FieldTyped(ZoneField field, int value) {
    document_.SetCurrentValue(field, value);
    Follow();
}

void EditorController::ApplyLayout(const CommonLayout& layout) {
    const std::optional<ZoneSet> zones = MakeCommonLayout(layout);
    // A layout that can't be made leaves the document as it was and only sets the message.
    if (!zones) {
        SetMessage("That layout does not fit: every zone must be at least 1 % long.");
        return;
    }
    // "Channels" follows the layout: every zone of it is sent, and nothing past it.
    const std::uint16_t before = document_.Channels();
    const auto channels = static_cast<std::uint16_t>(ChannelsForZones(*zones));
    document_.ApplyLayout(*zones, channels);
    // An unchanged "Channels" clears the message, so no earlier text is left standing.
    SetMessage(channels == before
                   ? std::string()
                   : "\"Channels\" is now " + std::to_string(channels) + " (it was " +
                         std::to_string(before) +
                         "), so that Halovane sends every zone of this layout; Save writes it.");
    Follow();
}

WindowStep EditorController::Save() {
    const SaveOutcome outcome = document_.Save(false);
    // A file changed by another program is not written; the pending result is cleared, and the
    // window must ask and then call SaveOverwriting or KeepTheirs.
    if (outcome.status == SaveStatus::ChangedOnDisk) {
        saveResult_ = SaveResult::None;
        return WindowStep::AskOverwrite;
    }
    ReportSave(outcome, document_.Path());
    return WindowStep::None;
}

void EditorController::SaveOverwriting() {
    ReportSave(document_.Save(true), document_.Path());
}

void EditorController::KeepTheirs() {
    saveResult_ = SaveResult::None;
    SetMessage("Not saved: " + document_.Path() + " was changed by another program.");
}

void EditorController::SaveAs(const std::string& path) {
    ReportSave(document_.SaveAs(path), path);
}

void EditorController::ReportSave(const SaveOutcome& outcome, const std::string& target) {
    // Every status other than Saved counts as Failed, so the window shows Message() in a box.
    saveResult_ = outcome.status == SaveStatus::Saved ? SaveResult::Wrote : SaveResult::Failed;
    if (saveResult_ == SaveResult::Wrote) {
        // Uses the document's path, which after a successful Save as is the new file's.
        fileLine_ = "Editing " + document_.Path() + ".";
    }
    SetMessage(SaveOutcomeText(outcome, target));
    // Resets the followed revision to all ones, so the next Follow recomputes and asks for a
    // repaint even though saving may leave the revision unchanged. That holds unless the revision
    // is itself that value.
    followedRevision_ = ~std::uint64_t{0};
    Follow();
}

SaveResult EditorController::TakeSaveResult() {
    // Hands the result out once: a second call returns None until the next save.
    return std::exchange(saveResult_, SaveResult::None);
}

std::string EditorController::OverwriteQuestion() const {
    return document_.Path() +
           " has been changed by another program since the editor read it. Save over it "
           "anyway? Its other changes are then lost; the changed file is kept as " +
           document_.Path() + ".bak.";
}

std::optional<QuitQuestion> EditorController::QuitQuestionText() const {
    // Without unsaved changes there is no question and the window closes at once.
    if (!document_.Dirty()) {
        return std::nullopt;
    }
    QuitQuestion question;
    switch (document_.State()) {
        case OpenState::Ok:
            question.text =
                "The zones have changes that are not saved. Save them to " + document_.Path() + "?";
            question.canSave = question.saveFirst = true;
            break;
        case OpenState::Unreadable:
            question.text = "The zones have changes that are not saved, and " + document_.Path() +
                            " could not be read: save them to another file?";
            question.canSave = question.saveAs = question.saveFirst = true;
            break;
        // All three flags stay false, so the only button offered is quitting without saving.
        case OpenState::Refused:
            // Nothing can be saved from a file Halovane refuses: quitting is what succeeds.
            question.text = "The zones have changes that cannot be saved: Halovane refuses " +
                            document_.Path() + ". Quit without saving them?";
            break;
    }
    return question;
}

void EditorController::SetLedMode(LedMode mode) {
    // Switching on first opens the link; on failure the controller's words are kept, with a
    // fallback text when it gives none, and the mode drops to Off.
    if (mode != LedMode::Off && !leds_.Open()) {
        ledProblem_ =
            leds_.Problem().empty() ? "the controller could not be opened." : leds_.Problem();
        mode = LedMode::Off;
    } else if (mode != LedMode::Off) {
        // A successful start clears the reason the previous test failed.
        ledProblem_.clear();
    }
    mode_ = mode;
    if (mode == LedMode::Off) {
        leds_.Close();  // nothing more is sent
        return;
    }
    // The first frame goes out at once, so the LEDs change without waiting for an edit or a tick.
    SendFrame();
}

bool EditorController::Follow() {
    // Nothing has changed since the last follow: no colours, no frame, no repaint.
    if (document_.Revision() == followedRevision_) {
        return false;
    }
    followedRevision_ = document_.Revision();
    if (havePicture_) {
        WorkOutZoneColours(picture_, document_.Zones(), document_.Adjustments(), colours_);
    }
    if (mode_ != LedMode::Off) {
        SendFrame();
    }
    return true;
}

void EditorController::PictureChanged(const halo::PixelBlock& picture) {
    picture_ = picture;
    // A picture without rows or pixels counts as none, and the colours are then zeroed rather than
    // left from the old picture.
    havePicture_ = picture.rows != nullptr && picture.width > 0 && picture.height > 0;
    if (havePicture_) {
        WorkOutZoneColours(picture_, document_.Zones(), document_.Adjustments(), colours_);
    } else {
        colours_ = {};
    }
    // The live frame goes out at the next tick, once per tick however often the picture comes.
}

void EditorController::Tick() {
    ++ticks_;
    // With 250 ms ticks and a check every 8th tick, the file is compared every 2 s, and only for a
    // file that opened normally. The warning replaces the file line.
    if (ticks_ % kDiskCheckTicks == 0 && document_.State() == OpenState::Ok &&
        document_.ChangedOnDisk()) {
        fileLine_ = document_.Path() +
                    " has been changed by another program since it was read; Save will ask.";
    }
    // Live mode resends on every tick, four frames a second, whether or not anything changed; a
    // picture update alone sends nothing.
    if (mode_ == LedMode::LiveColours) {
        SendFrame();
    }
}

void EditorController::SendFrame() {
    // Live mode frames the worked-out colours for the document's "Channels"; the light-selected
    // test uses the document's test frame.
    const std::size_t length = mode_ == LedMode::LiveColours
                                   ? BuildColourFrame(document_.Channels(), colours_, frame_)
                                   : document_.TestFrame(frame_);
    if (length == 0) {
        return;  // Halovane writes nothing for this "Channels" either
    }
    // A failed send switches the mode to Off and keeps the link's reason for LedLine; FramesSent
    // counts only frames that went out.
    if (!leds_.Send(std::span<const std::uint8_t>(frame_.data(), length))) {
        ledProblem_ = leds_.Problem();
        mode_ = LedMode::Off;
        return;
    }
    ++framesSent_;
}

void EditorController::SetMessage(std::string text) {
    message_ = std::move(text);
}

std::vector<ZoneLabel> EditorController::Labels() const {
    std::vector<ZoneLabel> labels;
    const ScreenSize screen = document_.Screen();
    // Zones are labelled by their place in the frame, numbered from 1; place 1 is marked as the
    // strip's first LED.
    for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
        const PixelRect area = OnScreen(ZonePixels(document_.Zones()[zone], screen), screen);
        if (area.W == 0 || area.H == 0) {
            continue;  // no pixels on the screen: OffScreenLine names it
        }
        ZoneLabel label;
        label.zone = zone;
        label.area = area;
        // A zone beyond what "Channels" covers is still labelled, but marked as not sent.
        label.sent = ZoneIsSent(document_.Channels(), zone);
        label.selected = document_.IsSelected(zone);
        label.text = "Place " + std::to_string(zone + 1) + ": " + Stem(zone);
        if (zone == 0) {
            label.text += " (LED 1)";
        }
        if (!label.sent) {
            label.text += " - not sent";
        }
        labels.push_back(std::move(label));
    }
    return labels;
}

std::string EditorController::OffScreenLine() const {
    const ScreenSize screen = document_.Screen();
    std::string places;
    for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
        const PixelRect area = OnScreen(ZonePixels(document_.Zones()[zone], screen), screen);
        // Lists every zone whose clipped rectangle is empty. For places 2 and 5 the list reads
        // "place 2 (stem), 5 (stem)", and the line is empty when every zone has pixels.
        if (area.W == 0 || area.H == 0) {
            places +=
                (places.empty() ? "" : ", ") + std::to_string(zone + 1) + " (" + Stem(zone) + ")";
        }
    }
    return places.empty() ? std::string()
                          : "Not on the screen (no pixels): place " + places +
                                ". Select one with Tab and type its X, Y, W, H.";
}

std::string EditorController::ZoneLine() const {
    const std::optional<std::size_t> current = document_.Current();
    if (!current) {
        return "No zone selected: click a zone, or press Tab.";
    }
    std::string line = "Place " + std::to_string(*current + 1) + " of 14 in the frame: zone " +
                       Stem(*current) + ".";
    // Adds a line giving the "Channels" value that leaves the current zone out.
    if (!ZoneIsSent(document_.Channels(), *current)) {
        line += "\nNot sent: \"Channels\" is " + std::to_string(document_.Channels()) + ".";
    }
    // Selection is a bit mask with one bit per zone, so popcount is the number of selected zones;
    // a single selection adds no line.
    if (const int count = std::popcount(document_.Selection()); count > 1) {
        line += '\n';
        line += std::to_string(count);
        line += " zones selected: the arrows move them all.";
    }
    return line;
}

std::string EditorController::LedLine() const {
    switch (mode_) {
        case LedMode::LightSelected:
            return "LEDs: the selected zones are lit white, the others are off.";
        case LedMode::LiveColours:
            return "LEDs: showing the live colours.";
        case LedMode::Off:
            break;
    }
    // A reason is shown only while the LEDs are off; switching a test on again clears it when the
    // link opens.
    if (!ledProblem_.empty()) {
        return "LEDs off: quit Halovane first (it keeps the LED controller open), then try "
               "again. The controller said: " +
               ledProblem_;
    }
    // The shortcuts are read from the key table, so this line follows any change to it.
    return "LEDs: off. " + ShortcutText(Command::LightZone) + " lights the selected zone, " +
           ShortcutText(Command::LiveColours) + " shows the live colours.";
}

std::string EditorController::KeyHints() {
    return "Drag a zone or its edge; arrows move, Shift+arrows resize, Tab next zone, Esc "
           "deselect, Ctrl+Z undo, Ctrl+Y redo, Ctrl+S save, Ctrl+T light zone, Ctrl+Shift+T "
           "live colours, F5 new picture, Ctrl+Q quit.";
}

std::string EditorController::Title() const {
    // The trailing asterisk marks unsaved changes.
    return "Halovane zones - " + document_.Path() + (document_.Dirty() ? " *" : "");
}

}  // namespace halozones
