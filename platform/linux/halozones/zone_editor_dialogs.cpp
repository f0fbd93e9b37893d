// The zone editor window's boxes and dialogs: what opening the file found, the question before
// saving over a file changed on disk, "Save as", the common layout, the question before
// quitting with unsaved changes, and the restart of a running Halovane after a save (Linux
// only: Halovane reads config.txt when it starts). Each box's text is the controller's.

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <unistd.h>

#include "common/trace_events.h"
#include "platform/linux/halozones/layout_dialog.h"
#include "platform/linux/halozones/zone_editor_window.h"
#include "platform/linux/system/running_halovane.h"
#include "platform/linux/ui/qt_dialogs.h"
#include "platform/linux/ui/shown_text.h"

namespace halozones::qt {

namespace {

QString Shown(const std::string& text) {
    return halo::qt::TranslateShownText(text);
}

QString Caption() {
    return QCoreApplication::translate("ZoneEditor", "Zone editor");
}

}  // namespace

void ZoneEditorWindow::ReportOpenState() {
    setFocus();  // the arrow keys and Tab work on the zones from the start
    const ZoneDocument& document = editor_.Document();
    const bool readOnly =
        document.State() == OpenState::Ok && access(document.Path().c_str(), W_OK) != 0;
    // The editor gets the read-only flag and decides whether a box is needed; the window is
    // refreshed first so it shows the file's state behind any box.
    const std::optional<OpenBox> box = editor_.FileOpened(readOnly);
    Refresh(true);
    if (!box) {
        return;
    }
    // A refused file uses the shared error dialog rather than a warning owned by this window.
    if (document.State() == OpenState::Refused) {
        // The very box Halovane shows when it starts on this file.
        halo::qt::QtDialogs().ShowError(box->caption, box->text);
        return;
    }
    // Each modal box is wrapped in a shown/closed trace pair so the trace records when the window
    // was blocked.
    halo::TraceBoxShown("halovane-zones", box->text);
    QMessageBox::warning(this, Caption(), Shown(box->text));
    halo::TraceBoxClosed();
}

void ZoneEditorWindow::ChooseLayout() {
    if (const std::optional<CommonLayout> layout = AskCommonLayout(this, lastLayout_)) {
        lastLayout_ = *layout;
        editor_.ApplyLayout(*layout);
    }
}

void ZoneEditorWindow::AskOverwrite() {
    halo::TraceBoxShown("halovane-zones", "changed on disk");
    const auto answer = QMessageBox::question(this, Caption(), Shown(editor_.OverwriteQuestion()));
    halo::TraceBoxClosed();
    // Any answer other than Yes, including closing the box, keeps the version on disk.
    if (answer == QMessageBox::Yes) {
        editor_.SaveOverwriting();
    } else {
        editor_.KeepTheirs();
    }
}

void ZoneEditorWindow::SaveAs() {
    const QString path = QFileDialog::getSaveFileName(
        this, QCoreApplication::translate("ZoneEditor", "Save the zones as"),
        QString::fromStdString(editor_.Document().Path()));
    // An empty path means the dialog was cancelled, so nothing is saved.
    if (!path.isEmpty()) {
        editor_.SaveAs(path.toStdString());
    }
}

void ZoneEditorWindow::AfterSave() {
    // The previous restart result is cleared so it does not linger after a new save.
    restartLine_.clear();
    Refresh(true);
    OfferRestart();
}

void ZoneEditorWindow::ShowSaveFailure() {
    Refresh(true);
    halo::TraceBoxShown("halovane-zones", editor_.Message());
    QMessageBox::warning(this, Caption(), Shown(editor_.Message()));
    halo::TraceBoxClosed();
}

void ZoneEditorWindow::OfferRestart() {
    // Only Halovane processes on this window's own display are offered for restart.
    const auto running =
        halo::linux_layer::FindRunningPrograms("halovane", halo::linux_layer::OwnDisplay());
    if (running.empty()) {
        return;
    }
    halo::TraceBoxShown("halovane-zones", "restart halovane?");
    const auto answer = QMessageBox::question(
        this, Caption(),
        QCoreApplication::translate(
            "ZoneEditor",
            "Halovane is running and reads config.txt only when it starts. Restart it now so "
            "that it uses the new zones?"));
    halo::TraceBoxClosed();
    if (answer != QMessageBox::Yes) {
        return;
    }
    editor_.SetLedMode(LedMode::Off);  // Halovane needs the port
    int restarted = 0;
    for (const auto& program : running) {
        // A program counts as restarted only when it both ended within the 5000 limit and started
        // again.
        if (halo::linux_layer::EndProgram(program.pid, 5000) &&
            halo::linux_layer::StartProgramAgain(program)) {
            ++restarted;
        }
    }
    // Success is reported only when every found program came back; e.g. two found and one
    // restarted gives the failure line.
    restartLine_ = restarted == static_cast<int>(running.size())
                       ? "Halovane was restarted with the new zones."
                       : "Halovane could not be restarted; end it and start it again yourself.";
    Refresh(true);
}

bool ZoneEditorWindow::ConfirmQuit() {
    const std::optional<QuitQuestion> question = editor_.QuitQuestionText();
    // No question means there is nothing unsaved to lose, so the window may close.
    if (!question) {
        return true;
    }
    halo::TraceBoxShown("halovane-zones", "unsaved changes");
    QMessageBox box(QMessageBox::Question, Caption(), Shown(question->text), QMessageBox::NoButton,
                    this);
    QPushButton* save = nullptr;
    // The Save button appears only when saving is possible, and its caption follows whether a path
    // must be chosen first.
    if (question->canSave) {
        save =
            box.addButton(question->saveAs ? QCoreApplication::translate("ZoneEditor", "Save as...")
                                           : QCoreApplication::translate("ZoneEditor", "Save"),
                          QMessageBox::AcceptRole);
    }
    QPushButton* discard =
        box.addButton(QCoreApplication::translate("ZoneEditor", "Quit without saving"),
                      QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    // Save is the default only when it is offered and the editor asks to save first; otherwise
    // Enter picks quitting without saving.
    box.setDefaultButton(save != nullptr && question->saveFirst ? save : discard);
    box.exec();
    halo::TraceBoxClosed();
    if (box.clickedButton() == discard) {
        return true;
    }
    // Cancel, Escape or closing the box all keep the window open.
    if (save == nullptr || box.clickedButton() != save) {
        return false;  // Cancel, or the box closed
    }
    if (question->saveAs) {
        SaveAs();
    } else if (editor_.Save() == WindowStep::AskOverwrite) {
        AskOverwrite();
    }
    // The save result is collected after either route, so a cancelled Save as, a kept disk version
    // or a failed write all keep the window open; only Wrote lets it close.
    const SaveResult result = editor_.TakeSaveResult();
    if (result == SaveResult::Failed) {
        ShowSaveFailure();
    }
    Refresh(true);
    return result == SaveResult::Wrote;
}

void ZoneEditorWindow::closeEvent(QCloseEvent* event) {
    if (!ConfirmQuit()) {
        event->ignore();
        return;
    }
    // The LEDs are turned off and the timer stopped only once quitting is confirmed.
    editor_.SetLedMode(LedMode::Off);
    tick_.stop();
    event->accept();
}

}  // namespace halozones::qt
