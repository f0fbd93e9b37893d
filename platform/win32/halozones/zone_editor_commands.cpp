// The zone editor's menu commands, the X, Y, W, H fields, and what follows any change of the
// document: the live colours, the fields, the LED frame and the picture on the screen.

#include <cstdlib>

#include "common/trace_log.h"
#include "halozones/common_layout.h"
#include "platform/win32/halozones/editor_menu.h"
#include "platform/win32/halozones/zone_editor_window.h"

namespace halozones::win32 {

void ZoneEditorWindow::RunCommand(WORD command) {
    if (command >= kFirstLayout && command < kFirstLayout + kLayoutCounts.size()) {
        ApplyLayout(command - kFirstLayout);
    } else if (command >= kFirstDepth && command < kFirstDepth + kLayoutDepths.size()) {
        depthIndex_ = command - kFirstDepth;
        ShowLayoutChoices(menu_, depthIndex_, gapIndex_);
    } else if (command >= kFirstGap && command < kFirstGap + kStandGaps.size()) {
        gapIndex_ = command - kFirstGap;
        ShowLayoutChoices(menu_, depthIndex_, gapIndex_);
    }
    switch (command) {
        case kSave:
            Save();
            break;
        case kSaveAs:
            SaveAs();
            break;
        case kQuit:
            PostMessageW(window_, WM_CLOSE, 0, 0);
            break;
        case kUndo:
            document_.Undo();
            break;
        case kRedo:
            document_.Redo();
            break;
        case kNextZone:
            document_.SelectNext(false);
            break;
        case kSelectAll:
            for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
                if (!document_.IsSelected(zone)) {
                    document_.ToggleSelected(zone);
                }
            }
            break;
        case kLightSelected:
            SetLedMode(LedMode::LightSelected);
            break;
        case kShowLiveColours:
            SetLedMode(LedMode::LiveColours);
            break;
        case kLedsOff:
            SetLedMode(LedMode::Off);
            break;
        case kRetakePicture:
            picture_.RetakeWithWindowHidden(window_);
            OnTimer();
            break;
        default:
            break;
    }
    Follow();
}

void ZoneEditorWindow::ApplyLayout(std::size_t counts) {
    const SideCounts& sides = kLayoutCounts[counts];
    const std::optional<ZoneSet> layout =
        MakeCommonLayout({sides.right, sides.left, sides.top, sides.bottom,
                          kLayoutDepths[depthIndex_], kStandGaps[gapIndex_]});
    if (!layout) {
        ShowMessage("That layout does not fit: choose a smaller gap or depth.");
        return;
    }
    document_.ApplyLayout(*layout);
    const int channels = ChannelsForZones(*layout);
    ShowMessage(channels > document_.Channels()
                    ? "Halovane sends every zone of this layout with Channels = " +
                          std::to_string(channels) + " (the file has " +
                          std::to_string(document_.Channels()) + ")."
                    : std::string());
}

void ZoneEditorWindow::Follow() {
    if (document_.Revision() == shownRevision_ || closing_) {
        return;
    }
    shownRevision_ = document_.Revision();
    WorkOutZoneColours(picture_.Pixels(), document_.Zones(), document_.Adjustments(), colours_);
    UpdateFields();
    if (ledMode_ != LedMode::Off) {
        SendLedFrame();
    }
    InvalidateRect(window_, nullptr, FALSE);
}

void ZoneEditorWindow::UpdateFields() {
    const std::optional<std::size_t> current = document_.Current();
    for (int i = 0; i < 4; ++i) {
        EnableWindow(fields_[i], current.has_value());
        if (GetFocus() == fields_[i]) {
            continue;  // the user is typing there
        }
        const std::wstring text =
            current ? std::to_wstring(FieldValue(document_.Zones()[*current], kZoneFields[i]))
                    : std::wstring();
        SetWindowTextW(fields_[i], text.c_str());
    }
}

void ZoneEditorWindow::TakeField(int field) {
    if (field < 0 || field >= 4 || !document_.Current()) {
        return;
    }
    wchar_t text[8] = {};
    GetWindowTextW(fields_[field], text, 8);
    if (text[0] != L'\0') {
        document_.SetCurrentValue(kZoneFields[field], std::wcstol(text, nullptr, 10));
    }
    // The field shows what the zone took (a value past the screen's edge is cut).
    const std::wstring shown =
        std::to_wstring(FieldValue(document_.Zones()[*document_.Current()], kZoneFields[field]));
    SetWindowTextW(fields_[field], shown.c_str());
    Follow();
}

void ZoneEditorWindow::ShowMessage(std::string text) {
    if (!text.empty()) {
        halo::TraceLine({"zones message ", text});
    }
    message_ = std::move(text);
    InvalidateRect(window_, nullptr, FALSE);
}

}  // namespace halozones::win32
