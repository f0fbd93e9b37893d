#pragma once
// The zone editor itself, the same behind both windows (Qt on Linux, Win32 on Windows): which
// key does what, the selection and editing (through ZoneDocument), the LED tests (which frame
// each sends, and when), the live colours worked out from the editor's picture, the check for
// a file changed on disk, what each save outcome means and every text the panel shows. A
// window builds its widgets, turns its native keys into EditorKey, paints what Labels() and
// the lines say, and shows the dialogs a WindowStep asks for; it decides nothing itself.
//
// The texts are English; the Linux window shows them through its translation of shown texts
// (platform/linux/ui/shown_text.h).
//
// Typical use by a window:
//   EditorController editor(document, leds);
//   editor.FileOpened(readOnly);                   // after document.Open; OpenBox() if any
//   editor.PictureChanged(pixels);                 // with every new picture of the screen
//   key:   if (auto c = CommandForKey(chord)) Handle(editor.Run(*c));
//   timer: editor.Tick() every kTickMs
//   paint: Labels(), Band(), the lines (ZoneLine, LedLine, FileLine, Message, KeyHints)

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "halovane/colour_pipeline.h"
#include "halozones/common_layout.h"
#include "halozones/led_test_link.h"
#include "halozones/test_frame.h"
#include "halozones/zone_document.h"

namespace halozones {

// The keys the editor knows, whatever the system calls them.
enum class EditorKey { Left, Right, Up, Down, Tab, Escape, Menu, F5, A, L, Q, S, T, Y, Z };

struct KeyChord {
    EditorKey key{};
    bool ctrl = false;
    bool shift = false;
};

enum class Command {
    MoveLeft,
    MoveRight,
    MoveUp,
    MoveDown,
    Narrower,  // Shift+arrows: the right or bottom edge moves
    Wider,
    Shorter,
    Taller,
    NextZone,
    PreviousZone,
    Escape,  // drops a drag in progress, else the selection (never quits)
    SelectAll,
    Undo,
    Redo,
    Save,
    SaveAs,
    Layout,
    RefreshPicture,
    LightZone,    // switches "Light the selected zone" on, or off when it is on
    LiveColours,  // switches "Show live colours" on, or off when it is on
    Quit,
    OpenMenu,
};

// The command a key chord gives, on both systems; nullopt for a key the editor leaves alone.
std::optional<Command> CommandForKey(KeyChord chord);
// The first key chord of a command (for a system's accelerator table); nullopt without one.
std::optional<KeyChord> KeyFor(Command command);
inline constexpr int kCommandCount = static_cast<int>(Command::OpenMenu) + 1;
// The shortcut shown on a button or menu entry ("Ctrl+S"); empty for a command without one.
std::string ShortcutText(Command command);
// A caption with its shortcut: "Save (Ctrl+S)".
std::string WithShortcut(const std::string& caption, Command command);

enum class LedMode { Off, LightSelected, LiveColours };

// What the window does after a command the controller cannot finish alone.
enum class WindowStep {
    None,
    AskOverwrite,   // the file changed on disk: ask OverwriteQuestion(), then
                    // SaveOverwriting() or KeepTheirs()
    AskSaveAsPath,  // a file dialog, then SaveAs(path)
    AskLayout,      // the layout dialog, then ApplyLayout(layout)
    RetakePicture,  // the window steps aside, takes a picture, PictureChanged()
    Close,          // ask QuitQuestion() when it is set, then close
    OpenMenu,
};

enum class SaveResult { None, Wrote, Failed };

// One zone's label where the painter draws it.
struct ZoneLabel {
    std::size_t zone = 0;
    PixelRect area;  // the zone's pixels, cut to the screen
    std::string text;
    bool sent = true;
    bool selected = false;
};

// The box at the start for a file that cannot be used as it is.
struct OpenBox {
    std::string caption;
    std::string text;
};

// The question before quitting with unsaved changes.
struct QuitQuestion {
    std::string text;
    bool canSave = false;    // a Save button (Save as for a file that could not be read)
    bool saveAs = false;     // that button saves to another file
    bool saveFirst = false;  // the default button is that one; else "Quit without saving"
};

class EditorController {
  public:
    static constexpr int kTickMs = 250;        // the window's timer
    static constexpr int kDiskCheckTicks = 8;  // the file is compared with the disk every 2 s

    EditorController(ZoneDocument& document, LedTestLink& leds);
    ~EditorController();  // the LEDs off
    EditorController(const EditorController&) = delete;
    EditorController& operator=(const EditorController&) = delete;

    ZoneDocument& Document() { return document_; }
    const ZoneDocument& Document() const { return document_; }

    // After the document was opened: the file line for its state (`readOnly`: the system says
    // the user may not write the file). The box to show, when there is one.
    std::optional<OpenBox> FileOpened(bool readOnly);

    // Runs a command; the step the window takes next.
    WindowStep Run(Command command);
    // Pointer input in screen pixels.
    void PointerPressed(std::int32_t x, std::int32_t y, bool ctrl);
    void PointerMoved(std::int32_t x, std::int32_t y);
    void PointerReleased(std::int32_t x, std::int32_t y);
    // A value typed into a field (X, Y, W, H) of the current zone.
    void FieldTyped(ZoneField field, int value);
    // A common layout, with "Channels" set to send exactly its zones (the message says so when
    // that changed it).
    void ApplyLayout(const CommonLayout& layout);

    // Saving. Save(): Saved, failed, or AskOverwrite when the file changed on disk.
    WindowStep Save();
    void SaveOverwriting();
    void KeepTheirs();
    void SaveAs(const std::string& path);
    // What the last save did, once: the window offers Halovane's restart after a save that
    // wrote, and shows Message() in a box after one that failed. None after it was taken.
    SaveResult TakeSaveResult();
    std::string OverwriteQuestion() const;
    // Set when quitting loses changes.
    std::optional<QuitQuestion> QuitQuestionText() const;

    // The LED tests. The port is opened when a test is switched on and closed when it is
    // switched off; a failure switches it off and LedLine() says why.
    void SetLedMode(LedMode mode);
    LedMode Mode() const { return mode_; }
    // After any change: when the document's revision moved, the LED frame follows. True when
    // the window must repaint and refresh its fields.
    bool Follow();
    // A new picture of the screen: the live colours follow (and reach the LEDs in live mode at
    // the next Tick). The picture must stay valid until the next call.
    void PictureChanged(const halo::PixelBlock& picture);
    const ZoneColours& Colours() const { return colours_; }
    // Every kTickMs: the live frame again (live mode), the disk check every 2 s.
    void Tick();

    // What the painter draws.
    std::vector<ZoneLabel> Labels() const;
    // The panel's lines. ZoneLine may have two or three lines (not sent, a multi-selection).
    std::string ZoneLine() const;
    std::string OffScreenLine() const;
    std::string LedLine() const;
    const std::string& FileLine() const { return fileLine_; }
    const std::string& Message() const { return message_; }
    // Why the last LED test could not start or went off (the controller's words); empty when
    // none did.
    const std::string& LedProblem() const { return ledProblem_; }
    static std::string KeyHints();
    std::string Title() const;
    // The frames sent since the start (for tests and the trace).
    std::uint64_t FramesSent() const { return framesSent_; }

  private:
    // Run's commands that edit the zones or the selection.
    void EditZones(Command command);
    // Selects every zone, keeping the current one current.
    void SelectAll();
    void SendFrame();
    void SetMessage(std::string text);
    void ReportSave(const SaveOutcome& outcome, const std::string& target);

    ZoneDocument& document_;
    LedTestLink& leds_;
    LedMode mode_ = LedMode::Off;
    ZoneColours colours_{};
    halo::PixelBlock picture_{};
    bool havePicture_ = false;
    std::uint64_t followedRevision_ = ~std::uint64_t{0};
    std::array<std::uint8_t, kMaxFrameLength> frame_{};
    std::uint64_t framesSent_ = 0;
    unsigned ticks_ = 0;
    std::string ledProblem_;
    std::string fileLine_;
    std::string message_;
    SaveResult saveResult_ = SaveResult::None;
};

// The save outcome's line (English).
std::string SaveOutcomeText(const SaveOutcome& outcome, const std::string& target);
// "1 value changed", "2 values changed".
std::string ChangedValuesText(int count);

}  // namespace halozones
