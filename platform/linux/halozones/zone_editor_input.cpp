// The zone editor window's input: the pointer goes to the controller in screen pixels, the keys
// through the one key table (CommandForKey), and the picture is painted by the painter.

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/linux/halozones/zone_editor_painter.h"
#include "platform/linux/halozones/zone_editor_window.h"

namespace halozones::qt {

namespace {

// Maps the zone part under the pointer to a resize cursor: opposite diagonal corners share a
// cursor, and no part gives the plain arrow.
Qt::CursorShape CursorFor(ZonePart part) {
    switch (part) {
        case ZonePart::Left:
        case ZonePart::Right:
            return Qt::SizeHorCursor;
        case ZonePart::Top:
        case ZonePart::Bottom:
            return Qt::SizeVerCursor;
        case ZonePart::TopLeft:
        case ZonePart::BottomRight:
            return Qt::SizeFDiagCursor;
        case ZonePart::TopRight:
        case ZonePart::BottomLeft:
            return Qt::SizeBDiagCursor;
        case ZonePart::Body:
            return Qt::SizeAllCursor;
        case ZonePart::None:
            break;
    }
    return Qt::ArrowCursor;
}

// The editor's name for a Qt key; nullopt for the keys it leaves alone.
std::optional<EditorKey> EditorKeyFor(int key) {
    switch (key) {
        case Qt::Key_Left:
            return EditorKey::Left;
        case Qt::Key_Right:
            return EditorKey::Right;
        case Qt::Key_Up:
            return EditorKey::Up;
        case Qt::Key_Down:
            return EditorKey::Down;
        case Qt::Key_Tab:
        // Shift+Tab arrives as Backtab, so both map to Tab and the shift is restored from the key
        // in CommandFor.
        case Qt::Key_Backtab:
            return EditorKey::Tab;
        case Qt::Key_Escape:
            return EditorKey::Escape;
        case Qt::Key_Menu:
            return EditorKey::Menu;
        default:
            return std::nullopt;
    }
}

std::optional<Command> CommandFor(const QKeyEvent& event) {
    const std::optional<EditorKey> key = EditorKeyFor(event.key());
    if (!key) {
        return std::nullopt;
    }
    // Backtab counts as shifted even when the event's modifiers lack Shift.
    const bool shift =
        (event.modifiers() & Qt::ShiftModifier) != 0 || event.key() == Qt::Key_Backtab;
    // The key, Ctrl and Shift go through the shared key table; a combination it does not know
    // yields no command.
    return CommandForKey({*key, (event.modifiers() & Qt::ControlModifier) != 0, shift});
}

}  // namespace

void ZoneEditorWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    EditorView view;
    view.picture = &picture_.Image();
    view.editor = &editor_;
    view.area = rect();
    // The line is shown only when the picture has a problem: with no image at all it says there is
    // none, otherwise the last image is shown as paused.
    if (!picture_.Problem().empty()) {
        view.pictureLine =
            (picture_.Image().isNull() ? "No picture of the screen: " : "Paused picture: ") +
            picture_.Problem();
    }
    PaintEditor(painter, view);
}

bool ZoneEditorWindow::event(QEvent* event) {
    // Tab walks the zones in frame order while the zones have the keys (Qt would move the
    // focus instead).
    if (event->type() == QEvent::KeyPress && hasFocus()) {
        // Only Tab and Backtab are taken here, and only while the window itself holds the focus; a
        // Tab with no command and all other events go on to QWidget::event.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            if (const std::optional<Command> command = CommandFor(*key)) {
                RunCommand(*command);
                return true;
            }
        }
    }
    return QWidget::event(event);
}

void ZoneEditorWindow::keyPressEvent(QKeyEvent* event) {
    if (const std::optional<Command> command = CommandFor(*event)) {
        RunCommand(*command);
        return;
    }
    // Keys without an editor command go on to the default handling.
    QWidget::keyPressEvent(event);
}

void ZoneEditorWindow::mousePressEvent(QMouseEvent* event) {
    // Any click takes the focus back from a field, so the arrow keys work on the zones again.
    setFocus();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The editor works in screen pixels, so the window position is scaled before it is passed on.
    const QPoint at = ToScreen(event->position());
    editor_.PointerPressed(at.x(), at.y(), (event->modifiers() & Qt::ControlModifier) != 0);
    Refresh(true);
}

void ZoneEditorWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = ToScreen(event->position());
    if ((event->buttons() & Qt::LeftButton) != 0) {
        editor_.PointerMoved(at.x(), at.y());
        // During a drag the refresh is not forced, so it repaints only when the document's
        // revision changed.
        Refresh();
    } else {
        // Without the left button held, only the cursor shape follows the part under the pointer.
        UpdateCursor(at);
    }
}

void ZoneEditorWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint at = ToScreen(event->position());
    editor_.PointerReleased(at.x(), at.y());
    Refresh(true);
}

void ZoneEditorWindow::UpdateCursor(const QPoint& screenPoint) {
    setCursor(CursorFor(editor_.Document().PartAt(screenPoint.x(), screenPoint.y())));
}

}  // namespace halozones::qt
