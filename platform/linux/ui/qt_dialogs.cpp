#include "platform/linux/ui/qt_dialogs.h"

#include <QMessageBox>
#include <QString>

#include "common/trace_events.h"
#include "platform/linux/ui/shown_text.h"

namespace halo::qt {

namespace {

// The part of a narrow text that a C-string API would show: up to its first NUL.
std::string_view UpToNul(std::string_view text) {
    const std::size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

}  // namespace

void QtDialogs::ShowError(std::string_view caption, std::string_view text) {
    // The texts in the user's language; the trace records what the box shows.
    const QString shownCaption = TranslateShownText(UpToNul(caption));
    const QString shownText = TranslateShownText(UpToNul(text));
    halo::TraceBoxShown(shownCaption.toStdString(), shownText.toStdString());
    // No parent: the box is application-modal and centred on the screen.
    QMessageBox box(QMessageBox::Critical, shownCaption, shownText, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
    halo::TraceBoxClosed();
}

}  // namespace halo::qt
