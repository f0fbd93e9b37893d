/*
 * Holds the zones as edited in zones_ and, as last read or saved, in fileZones_ and fileBytes_;
 * Dirty compares the two. Keyed edits go through Change, which records an undo step before
 * replacing zones_. Pointer drags alter zones_ live and record one step at release, from the
 * snapshot taken at the press. Saving rewrites fileBytes_ through RewriteZones and the storage,
 * and only a successful write moves the file copies forward.
 */
#include "halozones/zone_document.h"

#include <algorithm>
#include <cstdlib>

#include "halozones/settings_rewrite.h"

namespace halozones {

ZoneDocument::ZoneDocument(SettingsStorage& storage) : storage_(storage) {}

OpenState ZoneDocument::Open(const std::string& path) {
    path_ = path;
    const ReadOutcome read = storage_.Read(path);
    // An unreadable file is parsed as empty text to get the default zones; its bytes stay empty,
    // so a later SaveAs rewrites from nothing.
    fileBytes_ = read.ok ? read.bytes : std::string();
    settings_ = ReadZoneSettings(fileBytes_);
    if (!read.ok) {
        state_ = OpenState::Unreadable;
        openError_ = read.error;
    } else if (!settings_.accepted) {
        state_ = OpenState::Refused;
        openError_ = settings_.refusal;
    } else {
        state_ = OpenState::Ok;
        openError_.clear();
    }
    zones_ = settings_.zones;
    fileZones_ = zones_;
    // Edited and file values start equal, so a freshly opened document is not Dirty.
    channels_ = fileChannels_ = settings_.channels;
    history_.Clear();
    selection_ = 0;
    current_.reset();
    drag_.reset();
    banding_ = false;
    ++revision_;
    return state_;
}

void ZoneDocument::Select(std::size_t zone) {
    if (zone < kZoneCount) {
        selection_ = ZoneBit(zone);
        current_ = zone;
        ++revision_;
    }
}

void ZoneDocument::ToggleSelected(std::size_t zone) {
    if (zone >= kZoneCount) {
        return;
    }
    selection_ = static_cast<ZoneMask>(selection_ ^ ZoneBit(zone));
    if (IsSelected(zone)) {
        current_ = zone;
    } else if (current_ == zone) {
        current_.reset();
        // The highest-numbered zone still selected becomes current, or none when the selection is
        // now empty.
        for (std::size_t other = 0; other < kZoneCount; ++other) {
            if (IsSelected(other)) {
                current_ = other;
            }
        }
    }
    ++revision_;
}

void ZoneDocument::ClearSelection() {
    selection_ = 0;
    current_.reset();
    ++revision_;
}

void ZoneDocument::SelectNext(bool backwards) {
    std::size_t next = 0;
    if (current_) {
        // Wraps around: with 14 zones, Shift+Tab from zone 0 reaches 13 and Tab from 13 reaches 0;
        // with no current zone, Tab starts at 0 and Shift+Tab at the last zone.
        next = backwards ? (*current_ + kZoneCount - 1) % kZoneCount : (*current_ + 1) % kZoneCount;
    } else if (backwards) {
        next = kZoneCount - 1;
    }
    Select(next);
}

void ZoneDocument::PointerPressed(std::int32_t x, std::int32_t y, bool ctrl) {
    pressX_ = pointerX_ = x;
    pressY_ = pointerY_ = y;
    // Snapshots for CancelPointer, for the undo step recorded at release and for a Ctrl rubber
    // band, which adds to selectionAtPress_.
    zonesAtPress_ = zones_;
    selectionAtPress_ = selection_;
    drag_.reset();
    banding_ = false;
    const std::optional<ZoneHit> hit = HitTest(zones_, screen_, x, y, kEdgeTolerance, selection_);
    if (!hit) {
        // Without Ctrl the band replaces the selection, so both the selection and its snapshot are
        // emptied; with Ctrl the band adds to what was already selected.
        if (!ctrl) {
            ClearSelection();
            selectionAtPress_ = 0;
        }
        banding_ = true;
        return;
    }
    if (ctrl) {
        ToggleSelected(hit->zone);
        return;
    }
    // A press on a zone outside the selection selects it alone; a press on a selected zone
    // keeps the selection, so its body moves them all (an edge resizes that zone alone).
    if (!IsSelected(hit->zone)) {
        Select(hit->zone);
    }
    current_ = hit->zone;
    // Built from zones_ and the selection as they are now; PointerMoved asks it for the whole zone
    // set at each pointer position.
    drag_.emplace(zones_, selection_, *hit, screen_, x, y);
}

void ZoneDocument::PointerMoved(std::int32_t x, std::int32_t y) {
    pointerX_ = x;
    pointerY_ = y;
    if (drag_) {
        const ZoneSet moved = drag_->At(x, y);
        if (moved != zones_) {
            zones_ = moved;
            ++revision_;
        }
    } else if (banding_) {
        const ZoneMask inBand = ZonesInBand(zones_, screen_, pressX_, pressY_, x, y);
        // Rebuilt from the press snapshot on each move, so a zone leaves the selection again when
        // the band shrinks off it.
        selection_ = static_cast<ZoneMask>(selectionAtPress_ | inBand);
        current_.reset();
        for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
            if (IsSelected(zone)) {
                current_ = zone;
            }
        }
        ++revision_;
    }
}

void ZoneDocument::PointerReleased(std::int32_t x, std::int32_t y) {
    // The release position is applied first, so the recorded step ends where the pointer let go.
    PointerMoved(x, y);
    if (drag_) {
        const char* name = drag_->Part() == ZonePart::Body ? "Move" : "Resize";
        history_.Record(zonesAtPress_, zones_, name);
    }
    drag_.reset();
    banding_ = false;
    ++revision_;
}

void ZoneDocument::CancelPointer() {
    if (drag_) {
        // Only a drag is undone; a cancelled rubber band keeps the selection it had reached.
        zones_ = zonesAtPress_;
    }
    drag_.reset();
    banding_ = false;
    ++revision_;
}

std::optional<PixelRect> ZoneDocument::Band() const {
    if (!banding_) {
        return std::nullopt;
    }
    // Normalised so the top-left corner comes first whichever way the pointer went; a press
    // without movement gives a width and height of 0.
    return PixelRect{std::min(pressX_, pointerX_), std::min(pressY_, pointerY_),
                     std::abs(pointerX_ - pressX_), std::abs(pointerY_ - pressY_)};
}

ZonePart ZoneDocument::PartAt(std::int32_t x, std::int32_t y) const {
    const std::optional<ZoneHit> hit = HitTest(zones_, screen_, x, y, kEdgeTolerance, selection_);
    return hit ? hit->part : ZonePart::None;
}

void ZoneDocument::Change(const ZoneSet& zones, const char* name) {
    history_.Record(zones_, zones, name);
    zones_ = zones;
    ++revision_;
}

bool ZoneDocument::MoveSelection(int dx, int dy) {
    const ZoneSet moved = MoveZones(zones_, selection_, dx, dy);
    if (moved == zones_) {
        return false;
    }
    Change(moved, "Move");
    return true;
}

bool ZoneDocument::GrowSelection(int dw, int dh) {
    ZoneSet grown = zones_;
    for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
        if (IsSelected(zone)) {
            grown[zone] = GrowZone(zones_[zone], dw, dh);
        }
    }
    if (grown == zones_) {
        return false;
    }
    Change(grown, "Resize");
    return true;
}

bool ZoneDocument::SetCurrentValue(ZoneField field, int value) {
    if (!current_) {
        return false;
    }
    ZoneSet typed = zones_;
    typed[*current_] = WithTypedValue(zones_[*current_], field, value);
    if (typed == zones_) {
        return false;
    }
    Change(typed, "Type");
    return true;
}

bool ZoneDocument::ApplyLayout(const ZoneSet& zones, std::optional<std::uint16_t> channels) {
    // A change of Channels bumps revision_ but is not recorded in the history, so Undo restores
    // only the zones.
    const bool newChannels = channels && *channels != channels_;
    if (zones == zones_ && !newChannels) {
        return false;
    }
    if (newChannels) {
        channels_ = *channels;
        ++revision_;
    }
    if (zones != zones_) {
        Change(zones, "Layout");
    }
    return true;
}

void ZoneDocument::Undo() {
    zones_ = history_.Undo(zones_);
    ++revision_;
}

void ZoneDocument::Redo() {
    zones_ = history_.Redo(zones_);
    ++revision_;
}

bool ZoneDocument::ChangedOnDisk() {
    if (state_ != OpenState::Ok) {
        return false;
    }
    const ReadOutcome now = storage_.Read(path_);
    // A file that can no longer be read also counts as changed.
    return !now.ok || now.bytes != fileBytes_;
}

SaveOutcome ZoneDocument::Save(bool overwriteChangedFile) {
    if (state_ == OpenState::Refused) {
        return {SaveStatus::Refused, {}, 0};
    }
    if (state_ == OpenState::Unreadable) {
        return {SaveStatus::NotOpened, {}, 0};
    }
    // Refused and Unreadable are checked before the disk comparison, so Save(true) cannot write
    // over those files either.
    if (!overwriteChangedFile && ChangedOnDisk()) {
        return {SaveStatus::ChangedOnDisk, {}, 0};
    }
    return WriteTo(path_);
}

SaveOutcome ZoneDocument::SaveAs(const std::string& path) {
    if (state_ == OpenState::Refused) {
        return {SaveStatus::Refused, {}, 0};
    }
    // Unlike Save, SaveAs accepts an Unreadable document and writes the rewritten empty text to
    // the new path.
    return WriteTo(path);
}

SaveOutcome ZoneDocument::WriteTo(const std::string& path) {
    const RewriteResult rewrite = RewriteZones(fileBytes_, zones_, channels_);
    if (rewrite.problem == RewriteProblem::Refused) {
        return {SaveStatus::Refused, {}, 0};
    }
    if (rewrite.problem == RewriteProblem::NotReadBack) {
        return {SaveStatus::NotReadBack, {}, 0};
    }
    const WriteOutcome written = storage_.Write(path, rewrite.bytes);
    if (!written.ok()) {
        return {SaveStatus::WriteFailed, written, 0};
    }
    // Only after a successful write does the document take on the path and the new bytes, which
    // makes Dirty false and has ChangedOnDisk compare against what was just written.
    path_ = path;
    state_ = OpenState::Ok;
    openError_.clear();
    fileBytes_ = rewrite.bytes;
    fileZones_ = zones_;
    fileChannels_ = channels_;
    ++revision_;
    return {SaveStatus::Saved, {}, rewrite.changedKeys};
}

std::size_t ZoneDocument::TestFrame(std::span<std::uint8_t, kMaxFrameLength> frame) const {
    return BuildTestFrame(channels_, selection_, frame);
}

}  // namespace halozones
