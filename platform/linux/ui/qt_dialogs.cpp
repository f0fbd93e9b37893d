#include "platform/linux/ui/qt_dialogs.h"

#include <QMessageBox>
#include <QString>

#include "common/trace_events.h"

namespace halo::qt {

namespace {

// The part of a narrow text that a C-string API would show: up to its first NUL.
std::string_view UpToNul(std::string_view text) {
    const std::size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void QtDialogs::ShowError(std::string_view caption, std::string_view text) {
    const std::string_view shownCaption = UpToNul(caption);
    const std::string_view shownText = UpToNul(text);
    halo::TraceBoxShown(shownCaption, shownText);
    // No parent: the box is application-modal and centred on the screen.
    QMessageBox box(QMessageBox::Critical, FromUtf8(shownCaption), FromUtf8(shownText),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
    halo::TraceBoxClosed();
}

}  // namespace halo::qt
