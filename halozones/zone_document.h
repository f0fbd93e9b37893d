#pragma once
// The zone editor's document: one config.txt, its 14 zones as edited, the selection, the
// pointer's drag or rubber band, the undo/redo history and saving. The platform windows (Qt on
// Linux, Win32 on Windows) draw from it and forward the user's input to it; they own no
// editing logic of their own.
//
// Typical use by a window:
//   ZoneDocument doc(storage);                  // storage: a SystemSettingsStorage
//   switch (doc.Open(path)) { ... }             // show OpenError() unless Ok
//   doc.SetScreen({width, height});             // the monitor's size in pixels
//   paint: for each zone, ZonePixels(doc.Zones()[i], doc.Screen()), doc.IsSelected(i),
//          ZoneIsSent(doc.Channels(), i); doc.Band() while a rubber band is drawn
//   mouse: PointerPressed / PointerMoved / PointerReleased; hover cursor from PartAt
//   keys:  MoveSelection (arrows), GrowSelection (Shift+arrows), SelectNext (Tab),
//          Undo (Ctrl+Z), Redo (Ctrl+Y)
//   fields: SetCurrentValue(field, typed value); show FieldValue(Zones()[*Current()], field)
//   save:  Save(false); on ChangedOnDisk ask the user, then Save(true); SaveAs(path)
//   quit:  ask when Dirty()
// Every change that alters a zone is one undo step; Revision() grows with every change to
// zones or selection so a window can tell when to repaint and refresh its fields.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "halovane/colour_pipeline.h"
#include "halozones/edit_history.h"
#include "halozones/settings_storage.h"
#include "halozones/test_frame.h"
#include "halozones/zone_editing.h"
#include "halozones/zone_geometry.h"
#include "halozones/zone_settings.h"

namespace halozones {

enum class OpenState {
    Ok,
    // The file could not be read: OpenError() is Halovane's text for it ("File not found",
    // "File access denied", ...). The zones are every key's default (1 %); Save is refused
    // (nothing is written over a file that was not read), Save as is allowed.
    Unreadable,
    // Halovane would refuse the file: OpenError() is its box text ("'4 2' is not a valid
    // integer value."). The zones read before the failing key are shown; nothing can be saved.
    Refused,
};

enum class SaveStatus {
    Saved,
    // The file on disk is not what was opened (changed or removed by someone else): nothing
    // was written. Save(true) writes anyway.
    ChangedOnDisk,
    // The document was opened from a file that could not be read: only SaveAs is possible.
    NotOpened,
    // The document's file is one Halovane refuses: nothing is written.
    Refused,
    // The new bytes would not read back as intended (RewriteProblem::NotReadBack).
    NotReadBack,
    // The system refused the write: `write` says which step and why; the file is unchanged.
    WriteFailed,
};

struct SaveOutcome {
    SaveStatus status = SaveStatus::Saved;
    WriteOutcome write;
    int changedKeys = 0;  // how many zone values the save wrote
};

class ZoneDocument {
  public:
    // The pixels around a zone's edge that still grab the edge.
    static constexpr std::int32_t kEdgeTolerance = 6;

    explicit ZoneDocument(SettingsStorage& storage);

    // Reads `path` and its settings; forgets the history, the selection and any drag.
    OpenState Open(const std::string& path);
    OpenState State() const { return state_; }
    const std::string& OpenError() const { return openError_; }
    // For a refused file: the key whose value is not a number and its line (from 1).
    const std::string& RefusedKey() const { return settings_.refusedKey; }
    int RefusedLine() const { return settings_.refusedLine; }
    const std::string& Path() const { return path_; }

    void SetScreen(ScreenSize screen) { screen_ = screen; }
    ScreenSize Screen() const { return screen_; }

    const ZoneSet& Zones() const { return zones_; }
    // The file's "Channels" and colour adjustments, as Halovane reads them at start-up.
    // "Channels" as edited: the file's, or the one the last common layout set.
    std::uint16_t Channels() const { return channels_; }
    const halo::Adjustments& Adjustments() const { return settings_.adjustments; }
    // True while the zones differ from what the file holds.
    bool Dirty() const { return zones_ != fileZones_ || channels_ != fileChannels_; }
    std::uint64_t Revision() const { return revision_; }

    // Selection. Current() is the zone whose values the X, Y, W, H fields show: the zone last
    // clicked or reached with Tab; nullopt when nothing is selected.
    ZoneMask Selection() const { return selection_; }
    bool IsSelected(std::size_t zone) const { return (selection_ & ZoneBit(zone)) != 0; }
    std::optional<std::size_t> Current() const { return current_; }
    void Select(std::size_t zone);
    void ToggleSelected(std::size_t zone);
    void ClearSelection();
    // Tab (forwards) and Shift+Tab: the next or previous zone in frame order, alone.
    void SelectNext(bool backwards);

    // Pointer input in screen pixels. A press on a zone selects it (Ctrl: adds or removes it
    // instead) and starts moving the selection (on its body) or resizing it (on an edge or
    // corner); a press beside every zone starts a rubber band, which selects the zones it
    // touches (Ctrl: in addition to the selection at the press). The drag shows live; its
    // release makes it one undo step.
    void PointerPressed(std::int32_t x, std::int32_t y, bool ctrl);
    void PointerMoved(std::int32_t x, std::int32_t y);
    void PointerReleased(std::int32_t x, std::int32_t y);
    // Drops a drag in progress (Escape), putting the zones back as at the press.
    void CancelPointer();
    bool Dragging() const { return drag_.has_value(); }
    // The rubber band while one is drawn (corners in screen pixels).
    std::optional<PixelRect> Band() const;
    // The part of a zone under the pointer, for the cursor shape.
    ZonePart PartAt(std::int32_t x, std::int32_t y) const;

    // Key and field changes; each returns whether anything changed.
    bool MoveSelection(int dx, int dy);
    bool GrowSelection(int dw, int dh);
    bool SetCurrentValue(ZoneField field, int value);
    // Replaces every zone (the "Layout" menu's common layouts) and, when given, sets
    // "Channels" (written by the next save; Undo brings back the zones, not "Channels").
    bool ApplyLayout(const ZoneSet& zones, std::optional<std::uint16_t> channels = std::nullopt);

    bool CanUndo() const { return history_.CanUndo(); }
    bool CanRedo() const { return history_.CanRedo(); }
    void Undo();
    void Redo();

    // Writes the zones into the document's file (see settings_rewrite.h for what changes).
    SaveOutcome Save(bool overwriteChangedFile);
    // Writes the zones into `path`, the document's file from then on.
    SaveOutcome SaveAs(const std::string& path);
    // Whether the file on disk is no longer what was opened or last saved.
    bool ChangedOnDisk();

    // The "light the selected zone" frame: the selected zones white, the others off.
    std::size_t TestFrame(std::span<std::uint8_t, kMaxFrameLength> frame) const;

  private:
    void Change(const ZoneSet& zones, const char* name);
    SaveOutcome WriteTo(const std::string& path);

    SettingsStorage& storage_;
    std::string path_;
    OpenState state_ = OpenState::Unreadable;
    std::string openError_;
    std::string fileBytes_;  // the file as opened or last saved
    ZoneSettings settings_;
    ZoneSet zones_;
    ZoneSet fileZones_;
    std::uint16_t channels_ = 1;
    std::uint16_t fileChannels_ = 1;
    ScreenSize screen_;
    ZoneMask selection_ = 0;
    std::optional<std::size_t> current_;
    EditHistory history_;
    std::uint64_t revision_ = 0;

    // Pointer state between press and release.
    std::optional<ZoneDrag> drag_;
    ZoneSet zonesAtPress_;
    bool banding_ = false;
    ZoneMask selectionAtPress_ = 0;
    std::int32_t pressX_ = 0, pressY_ = 0, pointerX_ = 0, pointerY_ = 0;
};

}  // namespace halozones
