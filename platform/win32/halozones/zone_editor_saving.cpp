// The zone editor's boxes around saving: the question before saving over a file changed on
// disk, "Save as", the box after a failed save, and the question before quitting with unsaved
// changes. Each text is the controller's.

#include <windows.h>

#include <commdlg.h>

#include "common/trace_events.h"
#include "common/trace_log.h"
#include "platform/win32/halozones/zone_editor_window.h"

namespace halozones::win32 {

namespace {

// A box over the editor, in the trace log like every other box.
int Ask(HWND owner, const std::string& text, UINT buttons) {
    halo::TraceBoxShown("Halozones", text);
    const int answer = MessageBoxA(owner, text.c_str(), "Halozones", buttons);
    halo::TraceBoxClosed();
    return answer;
}

}  // namespace

void ZoneEditorWindow::AskOverwrite() {
    if (Ask(window_, editor_.OverwriteQuestion(), MB_YESNO | MB_ICONWARNING) == IDYES) {
        editor_.SaveOverwriting();
    } else {
        editor_.KeepTheirs();
    }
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
        editor_.SaveAs(name);
    }
}

void ZoneEditorWindow::AfterSave() {
    if (editor_.TakeSaveResult() == SaveResult::Failed) {
        Follow();  // the message in the panel and the trace first
        Ask(window_, editor_.Message(), MB_OK | MB_ICONWARNING);
    }
}

bool ZoneEditorWindow::ConfirmQuit() {
    const std::optional<QuitQuestion> question = editor_.QuitQuestionText();
    if (!question) {
        return true;
    }
    if (!question->canSave) {
        // Nothing can be saved: Yes (the default) quits without saving, No stays.
        return Ask(window_, question->text, MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    // Yes saves (or saves as), No quits without saving, Cancel stays.
    const int answer = Ask(window_, question->text, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) {
        return false;
    }
    if (answer == IDNO) {
        return true;
    }
    if (question->saveAs) {
        SaveAs();
    } else if (editor_.Save() == WindowStep::AskOverwrite) {
        AskOverwrite();
    }
    const SaveResult result = editor_.TakeSaveResult();
    Follow();
    if (result == SaveResult::Failed) {
        Ask(window_, editor_.Message(), MB_OK | MB_ICONWARNING);
    }
    return result == SaveResult::Wrote;
}

void ZoneEditorWindow::Quit() {
    // Nothing reaches the LEDs once the editor closes.
    editor_.SetLedMode(LedMode::Off);
    closing_ = true;
    halo::TraceLine({"zones editor closed"});
    DestroyWindow(window_);
}

}  // namespace halozones::win32
