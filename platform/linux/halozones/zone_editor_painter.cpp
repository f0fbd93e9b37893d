/*
 * Draws the whole editor in one pass, in fixed layers: the screen picture or a dark fill, each
 * zone's fill and double outline, the direction arrows, the selection outlines, the labels, the
 * rubber band and finally the status line at the bottom. Zone rectangles are kept in screen pixels
 * and mapped to the window area through a Scale built from the document's screen size. Later
 * layers paint over earlier ones, so labels and the selection are never covered by a neighbouring
 * zone's fill.
 */
#include "platform/linux/halozones/zone_editor_painter.h"

#include <QPainter>
#include <QPainterPath>

#include "platform/linux/ui/shown_text.h"

namespace halozones::qt {

namespace {

// Alpha 150 out of 255 lets the picture show through a zone's colour.
constexpr int kZoneFillAlpha = 150;
// The handle side in window pixels, whatever the scale.
constexpr int kHandle = 8;

// Factors from screen pixels to window pixels; e.g. a 3840-wide screen in a 1920-wide window gives
// x = 0.5, so a zone at X 400 is drawn at 200.
struct Scale {
    double x = 1.0;
    double y = 1.0;
    QRectF operator()(const PixelRect& rect) const {
        return {rect.X * x, rect.Y * y, rect.W * x, rect.H * y};
    }
};

// The selection's look, the same as the Windows editor's: a black outline with a white one
// inside it and square handles at the corners and the middles of the edges.
void PaintSelection(QPainter& painter, const QRectF& area) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 5));
    painter.drawRect(area);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawRect(area);
    const double xs[] = {area.left(), area.center().x(), area.right()};
    const double ys[] = {area.top(), area.center().y(), area.bottom()};
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    for (const double x : xs) {
        for (const double y : ys) {
            // The centre is skipped, leaving eight handles: four corners and four edge middles.
            if (x == area.center().x() && y == area.center().y()) {
                continue;
            }
            painter.drawRect(QRectF(x - kHandle / 2.0, y - kHandle / 2.0, kHandle, kHandle));
        }
    }
}

void PaintLabel(QPainter& painter, const QRectF& area, const ZoneLabel& label) {
    const QString text = halo::qt::TranslateShownText(label.text);
    // The text's bounds are padded by 4 pixels across and 2 pixels down for the label box.
    const QRectF textArea = painter.fontMetrics().boundingRect(text).adjusted(-4, -2, 4, 2);
    // The label sits 6 pixels inside the zone's top-left corner.
    QRectF box(area.topLeft() + QPointF(6, 6), textArea.size());
    // Inside the screen even for a zone at its right or bottom edge.
    box.moveRight(std::min(box.right(), painter.viewport().width() - 2.0));
    box.moveBottom(std::min(box.bottom(), painter.viewport().height() - 2.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(label.selected ? QColor(Qt::white) : QColor(0, 0, 0, 190));
    painter.drawRect(box);
    // Selected labels get black text on white; others get white text when sent and light grey when
    // not.
    painter.setPen(label.selected ? Qt::black : label.sent ? Qt::white : Qt::lightGray);
    painter.drawText(box, Qt::AlignCenter, text);
}

// From each sent place's middle to the next one's: the order the strip runs in.
void PaintDirection(QPainter& painter, const std::vector<ZoneLabel>& labels, const Scale& scale) {
    painter.setPen(QPen(QColor(255, 255, 255, 90), 1, Qt::DashLine));
    for (std::size_t i = 0; i + 1 < labels.size(); ++i) {
        // An arrow is drawn only between neighbouring labels that are both sent and have
        // consecutive zone numbers; e.g. zone 3 followed by zone 5 gets none.
        if (!labels[i].sent || !labels[i + 1].sent || labels[i + 1].zone != labels[i].zone + 1) {
            continue;
        }
        const QPointF from = scale(labels[i].area).center();
        const QPointF to = scale(labels[i + 1].area).center();
        painter.drawLine(from, to);
        // The arrow head, at the middle of the line.
        const QPointF middle = (from + to) / 2;
        // The head's two sides are 10-pixel lines from the midpoint, turned 25 degrees either way
        // from the line back toward `from`, so the head points at `to`.
        const QLineF back(middle, from);
        QLineF side1 = back;
        side1.setLength(10);
        side1.setAngle(back.angle() + 25);
        QLineF side2 = back;
        side2.setLength(10);
        side2.setAngle(back.angle() - 25);
        painter.drawLine(side1);
        painter.drawLine(side2);
    }
}

}  // namespace

void PaintEditor(QPainter& painter, const EditorView& view) {
    const EditorController& editor = *view.editor;
    const ZoneDocument& document = editor.Document();
    if (view.picture == nullptr || view.picture->isNull()) {
        painter.fillRect(view.area, QColor(32, 32, 32));
    } else {
        painter.drawImage(view.area, *view.picture);
    }
    const ScreenSize screen = document.Screen();
    // A zero screen size leaves the scale at 1 instead of dividing by zero.
    const Scale scale{
        screen.width > 0 ? view.area.width() / static_cast<double>(screen.width) : 1,
        screen.height > 0 ? view.area.height() / static_cast<double>(screen.height) : 1};
    const std::vector<ZoneLabel> labels = editor.Labels();
    for (const ZoneLabel& label : labels) {
        const QRectF area = scale(label.area);
        // Colours() is indexed by the zone number, so it must hold an entry for every zone a label
        // names.
        const auto& rgb = editor.Colours()[label.zone];
        painter.setPen(Qt::NoPen);
        painter.setBrush(label.sent ? QColor(rgb[0], rgb[1], rgb[2], kZoneFillAlpha)
                                    : QColor(60, 60, 60, 90));
        painter.drawRect(area);
        painter.setBrush(Qt::NoBrush);
        // A 3-pixel black outline under a 1-pixel white or grey one stays visible on both light
        // and dark pictures.
        painter.setPen(QPen(Qt::black, 3));
        painter.drawRect(area);
        painter.setPen(
            QPen(label.sent ? Qt::white : Qt::gray, 1, label.sent ? Qt::SolidLine : Qt::DashLine));
        painter.drawRect(area);
    }
    PaintDirection(painter, labels, scale);
    for (const ZoneLabel& label : labels) {
        if (label.selected) {
            PaintSelection(painter, scale(label.area));
        }
    }
    for (const ZoneLabel& label : labels) {
        PaintLabel(painter, scale(label.area), label);
    }
    // The rubber band is drawn after the labels so it stays visible over them.
    if (const std::optional<PixelRect> band = document.Band()) {
        painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
        painter.setBrush(QColor(255, 255, 255, 40));
        painter.drawRect(scale(*band));
    }
    if (!view.pictureLine.empty()) {
        // The status strip is the bottom 40 pixels of the view area.
        const QRect textBox(0, view.area.height() - 40, view.area.width(), 40);
        painter.fillRect(textBox, QColor(0, 0, 0, 200));
        painter.setPen(Qt::white);
        painter.drawText(textBox, Qt::AlignCenter, halo::qt::TranslateShownText(view.pictureLine));
    }
}

}  // namespace halozones::qt
