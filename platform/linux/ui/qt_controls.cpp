/*
 * Builds the fonts, labels and sliders declared in qt_controls.h from their argument structs.
 * MakePixelFont turns a list of faces and a pixel height into a QFont. ColourLabel takes its font,
 * colours and geometry once, in its constructor, and turns a left-button press followed by a
 * release inside it into one call of its handler. TrackBar sets up a QSlider from TrackBarArgs and
 * handles the arrow, page, Home and End keys itself, so that they move the value by fixed amounts.
 */
#include "platform/linux/ui/qt_controls.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QSignalBlocker>

#include <utility>

namespace halo::qt {

QStringList MsSansSerifFaces() {
    return {"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "Arimo", "DejaVu Sans"};
}

QStringList ArialNarrowFaces() {
    return {"Arial Narrow", "Liberation Sans Narrow", "DejaVu Sans Condensed", "DejaVu Sans"};
}

QFont MakePixelFont(const PixelFont& font) {
    QFont result;
    result.setFamilies(font.families);
    // When none of the families is installed, this hint lets Qt pick some sans-serif face.
    result.setStyleHint(QFont::SansSerif);
    // Qt's pixel size is the em height, the character height of a Windows font asked for with
    // a negative height; both are device-independent here.
    result.setPixelSize(font.pixelHeight);
    result.setWeight(font.bold ? QFont::Bold : QFont::Normal);
    result.setUnderline(font.underline);
    // AnyStretch means no preference, so the stretch is set only when a width such as
    // QFont::Condensed was asked for; otherwise the face keeps its own width.
    if (font.stretch != QFont::AnyStretch) {
        result.setStretch(font.stretch);
    }
    return result;
}

ColourLabel::ColourLabel(const LabelArgs& args) : QLabel(args.parent) {
    setTextFormat(Qt::PlainText);
    setFont(args.font);
    setText(args.text);
    setAlignment(Qt::AlignTop | (args.centred ? Qt::AlignHCenter : Qt::AlignLeft));
    setMargin(0);
    setIndent(0);
    setFocusPolicy(Qt::NoFocus);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, args.textColour);
    setPalette(colours);
    SetBackground(args.background);
    // The size then comes from args.font, the font just set, and args.width and args.height are
    // ignored: the label is one line high and as wide as its whole text.
    if (args.sizeToText) {
        const QFontMetrics metrics(args.font);
        setGeometry(args.left, args.top, metrics.horizontalAdvance(args.text), metrics.height());
    } else {
        setGeometry(args.left, args.top, args.width, args.height);
    }
}

ColourLabel::~ColourLabel() = default;

void ColourLabel::SetClickHandler(std::function<void()> handler) {
    clickHandler_ = std::move(handler);
}

void ColourLabel::SetBackground(const QColor& colour) {
    // An invalid colour turns the fill off so the parent's background shows; the palette's Window
    // colour is left as it was.
    if (!colour.isValid()) {
        setAutoFillBackground(false);
        return;
    }
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colour);
    setPalette(colours);
    setAutoFillBackground(true);
}

void ColourLabel::mousePressEvent(QMouseEvent* event) {
    // A press only marks the label; whether it was a click is decided on release.
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void ColourLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    // A click needs both halves here: pressing inside, dragging out and releasing outside gives
    // none, and clearing pressed_ stops a later release without a press from counting.
    const bool click = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    // When no handler is set, clicks are still taken but do nothing.
    if (click && clickHandler_) {
        clickHandler_();
    }
}

TrackBar::TrackBar(const TrackBarArgs& args)
    : QSlider(args.vertical ? Qt::Vertical : Qt::Horizontal, args.parent) {
    setFocusPolicy(Qt::StrongFocus);
    setRange(args.minimum, args.maximum);
    setTickPosition(QSlider::TicksBothSides);
    setTickInterval(args.tickFrequency);
    setSingleStep(args.lineSize);
    setPageStep(args.pageSize);
    if (args.vertical) {
        // A Windows trackbar has its minimum at the top; the wheel then moves the thumb the
        // way it turns.
        setInvertedAppearance(true);
        setInvertedControls(true);
    }
    // This comes after setRange so the position is clamped to the new range: a position of 200 set
    // under the default range 0..99 would otherwise end at 99 and stay there.
    SetPositionQuietly(args.position);
    setGeometry(args.left, args.top, args.width, args.height);
}

TrackBar::~TrackBar() = default;

void TrackBar::SetPositionQuietly(int position) {
    // The blocker restores the earlier blocking state when it goes out of scope, so signals that a
    // caller had blocked stay blocked.
    const QSignalBlocker quiet(this);
    setValue(position);
}

void TrackBar::keyPressEvent(QKeyEvent* event) {
    // Up and Down are mapped here rather than left to invertedControls, so each key moves towards
    // the same end whether the slider is horizontal or vertical.
    int target = value();
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            target -= singleStep();
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            target += singleStep();
            break;
        case Qt::Key_PageUp:
            target -= pageStep();
            break;
        case Qt::Key_PageDown:
            target += pageStep();
            break;
        case Qt::Key_Home:
            target = minimum();
            break;
        case Qt::Key_End:
            target = maximum();
            break;
        default:
            // Any other key keeps QSlider's handling and is not accepted here.
            QSlider::keyPressEvent(event);
            return;
    }
    event->accept();
    // setValue clamps to the range and raises valueChanged only when the value changes.
    setValue(target);
}

}  // namespace halo::qt
