// Saving the zones, "Save as", and asking before quitting with unsaved changes.

#include <windows.h>

#include <commdlg.h>

#include "common/trace_events.h"
#include "common/trace_log.h"
#include "platform/win32/halozones/zone_editor_window.h"

namespace halozones::win32 {

namespace {

// A question box over the editor, in the trace log like every other box.
int Ask(HWND owner, const std::string& question, UINT buttons) {
    halo::TraceBoxShown("Halozones", question);
    const int answer = MessageBoxA(owner, question.c_str(), "Halozones", buttons);
    halo::TraceBoxClosed();
    return answer;
}

std::string WriteStepText(WriteStep step, const std::string& target) {
    switch (step) {
        case WriteStep::KeepBackup:
            return "the old file could not be kept as " + target + ".bak";
        case WriteStep::WriteTemporary:
            return target + ".new could not be written";
        case WriteStep::Replace:
        case WriteStep::None:
            break;
    }
    return target + " could not be replaced (is it read-only?)";
}

}  // namespace

void ZoneEditorWindow::Save() {
    SaveOutcome outcome = document_.Save(false);
    if (outcome.status == SaveStatus::ChangedOnDisk) {
        const std::string question =
            document_.Path() +
            " has been changed by another program since the editor read it.\n\n"
            "Save over it? The file as the editor read it, with the new zones, replaces it; the "
            "changed file is kept as " +
            document_.Path() + ".bak.";
        if (Ask(window_, question, MB_YESNO | MB_ICONWARNING) != IDYES) {
            ShowMessage("Not saved: " + document_.Path() + " was changed by another program.");
            return;
        }
        outcome = document_.Save(true);
    }
    ShowSaveOutcome(outcome, document_.Path());
}

void ZoneEditorWindow::SaveAs() {
    char name[MAX_PATH] = "config.txt";
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = "Settings (*.txt)\0*.txt\0All files\0*.*\0";
    dialog.lpstrFile = name;
    dialog.nMaxFile = sizeof name;
    dialog.lpstrDefExt = "txt";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (GetSaveFileNameA(&dialog) != FALSE) {
        ShowSaveOutcome(document_.SaveAs(name), name);
    }
}

void ZoneEditorWindow::ShowSaveOutcome(const SaveOutcome& outcome, const std::string& target) {
    switch (outcome.status) {
        case SaveStatus::Saved:
            fileLine_.clear();
            ShowMessage("Saved " + target +
                        ". Halovane reads it when it starts: restart Halovane to use the new "
                        "zones.");
            return;
        case SaveStatus::ChangedOnDisk:
            ShowMessage("Not saved: " + target + " was changed by another program.");
            return;
        case SaveStatus::NotOpened:
            ShowMessage("Not saved: " + target +
                        " could not be read. Save as writes the zones to a new file.");
            return;
        case SaveStatus::Refused:
            ShowMessage("Not saved: Halovane refuses " + target +
                        "; correct it in a text editor first.");
            return;
        case SaveStatus::NotReadBack:
            ShowMessage("Not saved: the new zones would not read back as set.");
            return;
        case SaveStatus::WriteFailed:
            ShowMessage("Not saved: " + WriteStepText(outcome.write.failed, target) + ": " +
                        outcome.write.reason + " Save as writes the zones to another file.");
            return;
    }
}

bool ZoneEditorWindow::ConfirmQuit() {
    if (!document_.Dirty()) {
        return true;
    }
    const std::string question = "Save the changed zones to " + document_.Path() + "?";
    const int answer = Ask(window_, question, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) {
        return false;
    }
    if (answer == IDYES) {
        Save();
        return !document_.Dirty();
    }
    return true;
}

void ZoneEditorWindow::Quit() {
    // Nothing reaches the LEDs once the editor closes.
    SetLedMode(LedMode::Off);
    closing_ = true;
    halo::TraceLine({"zones editor closed"});
    DestroyWindow(window_);
}

}  // namespace halozones::win32
