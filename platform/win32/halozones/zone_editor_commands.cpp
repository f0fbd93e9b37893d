// The zone editor's menu commands, the X, Y, W, H fields, and what follows any change: the
// fields, the LED menu marks, the trace of the editor's message and the picture on the screen.

#include <cstdlib>

#include "common/trace_log.h"
#include "halozones/common_layout.h"
#include "platform/win32/halozones/editor_menu.h"
#include "platform/win32/halozones/zone_editor_window.h"

namespace halozones::win32 {

void ZoneEditorWindow::OnMenuCommand(WORD id) {
    // Each menu id range maps to a table index by subtracting its first id: kFirstLayout + 2
    // applies the layout built from kLayoutCounts[2].
    if (id >= kFirstLayout && id < kFirstLayout + kLayoutCounts.size()) {
        ApplyLayout(id - kFirstLayout);
    } else if (id >= kFirstDepth && id < kFirstDepth + kLayoutDepths.size()) {
        // Depth, gap, start corner and direction only change the stored choices and their menu
        // marks; they take effect when a layout count is picked, through ApplyLayout.
        depthIndex_ = id - kFirstDepth;
        ShowLayoutChoices(menu_, depthIndex_, gapIndex_, stripStart_, clockwise_);
    } else if (id >= kFirstGap && id < kFirstGap + kStandGaps.size()) {
        gapIndex_ = id - kFirstGap;
        ShowLayoutChoices(menu_, depthIndex_, gapIndex_, stripStart_, clockwise_);
    } else if (id >= kFirstStart && id <= kFirstStart + static_cast<int>(StripStart::BottomLeft)) {
        // This range includes its end, the id for StripStart::BottomLeft.
        stripStart_ = static_cast<StripStart>(id - kFirstStart);
        ShowLayoutChoices(menu_, depthIndex_, gapIndex_, stripStart_, clockwise_);
    } else if (id == kClockwise || id == kCounterClockwise) {
        clockwise_ = id == kClockwise;
        ShowLayoutChoices(menu_, depthIndex_, gapIndex_, stripStart_, clockwise_);
    } else if (id == kLedsOff) {
        editor_.SetLedMode(LedMode::Off);
    } else if (id >= kFirstCommand && id < kFirstCommand + kCommandCount) {
        RunCommand(static_cast<Command>(id - kFirstCommand));
        // RunCommand calls Follow itself, so returning here avoids a second pass.
        return;
    }
    Follow();
}

void ZoneEditorWindow::RunCommand(Command command) {
    // The mode before the run tells a test being switched on apart from one that was already
    // running.
    const LedMode before = editor_.Mode();
    Take(editor_.Run(command));
    // An LED test that was to start and did not: the controller's words in the trace.
    const bool wanted = (command == Command::LightZone && before != LedMode::LightSelected) ||
                        (command == Command::LiveColours && before != LedMode::LiveColours);
    if (wanted && editor_.Mode() == LedMode::Off) {
        halo::TraceLine({"zones leds failed ", editor_.LedProblem()});
    }
    Follow();
}

// Carries out the step the controller asks of the window; AfterSave runs after every step, so a
// save that failed anywhere in it gets its box.
void ZoneEditorWindow::Take(WindowStep step) {
    switch (step) {
        case WindowStep::None:
            break;
        case WindowStep::AskOverwrite:
            AskOverwrite();
            break;
        case WindowStep::AskSaveAsPath:
            SaveAs();
            break;
        case WindowStep::AskLayout:
        case WindowStep::OpenMenu:
            OpenMenu(-1, -1);
            break;
        case WindowStep::RetakePicture:
            picture_.RetakeWithWindowHidden(window_);
            // OnTimer hands the new picture to the controller and asks for a repaint.
            OnTimer();
            break;
        case WindowStep::Close:
            PostMessageW(window_, WM_CLOSE, 0, 0);
            break;
    }
    AfterSave();
}

void ZoneEditorWindow::ApplyLayout(std::size_t counts) {
    const SideCounts& sides = kLayoutCounts[counts];
    // The side counts go in as right, left, top, bottom, then the depth and the stand gap chosen
    // in the menu.
    CommonLayout layout{
        sides.right,          sides.left, sides.top, sides.bottom, kLayoutDepths[depthIndex_],
        kStandGaps[gapIndex_]};
    layout.start = stripStart_;
    layout.clockwise = clockwise_;
    editor_.ApplyLayout(layout);
}

void ZoneEditorWindow::Follow() {
    // After Quit or OnDestroy nothing more is shown or traced.
    if (closing_) {
        return;
    }
    editor_.Follow();
    ShowLedMode(menu_, editor_.Mode());
    // Only a changed message is traced, so the many Follow calls from mouse moves and ticks log it
    // once.
    if (editor_.Message() != tracedMessage_) {
        tracedMessage_ = editor_.Message();
        if (!tracedMessage_.empty()) {
            halo::TraceLine({"zones message ", tracedMessage_});
        }
    }
    // Fields are rewritten only when the document's revision has moved.
    if (document_.Revision() != shownRevision_) {
        shownRevision_ = document_.Revision();
        UpdateFields();
    }
    // FALSE skips the background erase; the painter covers every pixel.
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
    // The fields take at most three digits (EM_SETLIMITTEXT), so eight characters is room enough;
    // an empty field changes nothing, and "250" becomes 250 through wcstol.
    wchar_t text[8] = {};
    GetWindowTextW(fields_[field], text, 8);
    if (text[0] != L'\0') {
        editor_.FieldTyped(kZoneFields[field], std::wcstol(text, nullptr, 10));
    }
    // The field shows what the zone took (a value past the screen's edge is cut).
    const std::wstring shown =
        std::to_wstring(FieldValue(document_.Zones()[*document_.Current()], kZoneFields[field]));
    SetWindowTextW(fields_[field], shown.c_str());
    Follow();
}

}  // namespace halozones::win32
