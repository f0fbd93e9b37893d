/*
 * Paints the preview window: a dark background, the screen outline at the screen's aspect ratio,
 * each zone's area filled with its last colour and labelled with its slot, a rounded bar beside
 * the outline for each zone along its edge, and a status line with counts and the port. paintEvent
 * computes the outline once and passes it to DrawZones and DrawBars, so areas and bars stay
 * aligned. Colours and counts are read from the PreviewState given at construction, which its
 * owner updates before requesting a repaint. Zones whose slots the frames do not carry are drawn
 * as dashed grey outlines. Closing the window emits closed.
 */
#include "tools/led_preview/preview_window.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <optional>

namespace halo::preview {

namespace {

constexpr int kBarWidth = 16;      // the LED bars' thickness
constexpr int kBarGap = 6;         // between the outline and the bars
constexpr int kBarSpacing = 2;     // left free at each end of a bar
constexpr int kMargin = 10;        // around the bars
constexpr int kStatusHeight = 22;  // the line of text under the picture

QColor ZoneColour(const PreviewState& state, std::uint8_t slot) {
    // Slots count from 1, so slot 3 reads colours[6] to colours[8].
    const std::uint8_t* rgb = &state.colours[3 * (slot - 1u)];
    return QColor(rgb[0], rgb[1], rgb[2]);
}

// Black or white, whichever reads better on `background`.
QColor TextColourOn(const QColor& background) {
    // Luma weights scaled by 1000, so values run from 0 to 255000 and 128000 is about half. Pure
    // red gives 76245, so its text is white.
    const int luma = (299 * background.red() + 587 * background.green() + 114 * background.blue());
    return luma > 128000 ? Qt::black : Qt::white;
}

// How a zone or bar whose bytes the frames do not carry is outlined.
QPen UnsentPen() {
    return QPen(QColor(0x70, 0x70, 0x70), 1, Qt::DashLine);
}

// The LED bar of `zone` beside `outline`, along the part of the zone's edge that it covers.
// Empty or inverted when that part is too short for a bar.
QRectF BarBeside(const QRectF& outline, const ZoneSpot& zone) {
    switch (zone.edge) {
        case Edge::Right:
        case Edge::Left: {
            // from and to are fractions of the edge, shrunk by the spacing at each end: a zone
            // from 0.25 to 0.5 on a 200-high outline gives a bar from y+52 to y+98.
            const double top = outline.y() + outline.height() * zone.from + kBarSpacing;
            const double bottom = outline.y() + outline.height() * zone.to - kBarSpacing;
            // Right bars start kBarGap past the outline; left bars end kBarGap before it, so they
            // start a further bar width out.
            const double x = zone.edge == Edge::Right ? outline.right() + kBarGap
                                                      : outline.left() - kBarGap - kBarWidth;
            return QRectF(x, top, kBarWidth, bottom - top);
        }
        case Edge::Top:
        case Edge::Bottom: {
            const double left = outline.x() + outline.width() * zone.from + kBarSpacing;
            const double right = outline.x() + outline.width() * zone.to - kBarSpacing;
            const double y = zone.edge == Edge::Bottom ? outline.bottom() + kBarGap
                                                       : outline.top() - kBarGap - kBarWidth;
            return QRectF(left, y, right - left, kBarWidth);
        }
    }
    // Any other edge gets an empty rectangle, which DrawBars skips.
    return QRectF();
}

}  // namespace

PreviewWindow::PreviewWindow(const ZoneMap& zones, const PreviewState& state, QString portPath)
    : zones_(zones), state_(state), portPath_(std::move(portPath)) {
    setWindowTitle(QStringLiteral("LED preview"));
    setMinimumSize(320, 220);
    resize(520, 360);
    // paintEvent fills the whole window first, so Qt need not erase it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Built once, index i holding slot i+1's text, so painting formats no numbers.
    for (std::size_t i = 0; i < slotLabels_.size(); ++i) {
        slotLabels_[i] = QString::number(i + 1);
    }
}

void PreviewWindow::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x18, 0x18, 0x1C));
    const std::optional<QRectF> outline = ScreenOutline();
    // A window too small for an outline shows only the background, without even the status line.
    if (!outline) {
        return;
    }
    painter.fillRect(*outline, QColor(0x2A, 0x2A, 0x30));
    // Zones go under the border and bars outside it, so the border stays visible over zones that
    // reach the edge.
    DrawZones(painter, *outline);
    painter.setPen(QPen(QColor(0xD0, 0xD0, 0xD0), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(*outline);
    DrawBars(painter, *outline);
    DrawStatus(painter);
}

std::optional<QRectF> PreviewWindow::ScreenOutline() const {
    // Room on every side for margin, bar and gap, and below for the status line: at the starting
    // 520x360 the room is 456x274.
    const int around = kMargin + kBarWidth + kBarGap;
    const QRect room(around, around, width() - 2 * around, height() - 2 * around - kStatusHeight);
    if (room.width() <= 0 || room.height() <= 0) {
        return std::nullopt;
    }
    // A zero screen size falls back to 16:9.
    const double aspect = zones_.screenHeight > 0 && zones_.screenWidth > 0
                              ? static_cast<double>(zones_.screenWidth) / zones_.screenHeight
                              : 16.0 / 9.0;
    // Takes the full width first and shrinks only if too tall: 456 wide at 16:9 is 256 high, which
    // fits 274, so the outline is 456x256, centred.
    int outlineWidth = room.width();
    int outlineHeight = static_cast<int>(outlineWidth / aspect);
    if (outlineHeight > room.height()) {
        outlineHeight = room.height();
        outlineWidth = static_cast<int>(outlineHeight * aspect);
    }
    return QRectF(room.x() + (room.width() - outlineWidth) / 2.0,
                  room.y() + (room.height() - outlineHeight) / 2.0, outlineWidth, outlineHeight);
}

void PreviewWindow::DrawZones(QPainter& painter, const QRectF& outline) const {
    QFont small = font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.8));
    painter.setFont(small);
    for (const ZoneSpot& zone : zones_.zones) {
        // zone.x, y, w and h are percentages of the screen; the area is clipped to the outline and
        // skipped when nothing is left.
        const QRectF area(outline.x() + outline.width() * zone.x / 100.0,
                          outline.y() + outline.height() * zone.y / 100.0,
                          outline.width() * zone.w / 100.0, outline.height() * zone.h / 100.0);
        const QRectF shown = area.intersected(outline);
        if (shown.isEmpty()) {
            continue;
        }
        if (!zones_.Sent(zone.slot)) {
            painter.setPen(UnsentPen());
            painter.setBrush(Qt::NoBrush);
            // Inset by half a pixel so the one-pixel pen stays inside the area.
            painter.drawRect(shown.adjusted(0.5, 0.5, -0.5, -0.5));
            continue;
        }
        const QColor colour = ZoneColour(state_, zone.slot);
        painter.setPen(QPen(QColor(0x10, 0x10, 0x10), 1));
        painter.setBrush(colour);
        painter.drawRect(shown.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(TextColourOn(colour));
        painter.drawText(shown, Qt::AlignCenter, slotLabels_[zone.slot - 1u]);
    }
}

void PreviewWindow::DrawBars(QPainter& painter, const QRectF& outline) const {
    for (const ZoneSpot& zone : zones_.zones) {
        const QRectF bar = BarBeside(outline, zone);
        // A stretch of edge shorter than the spacing at both ends gives an empty or inverted bar,
        // which is not drawn.
        if (bar.width() <= 0 || bar.height() <= 0) {
            continue;
        }
        if (!zones_.Sent(zone.slot)) {
            painter.setPen(UnsentPen());
            painter.setBrush(Qt::NoBrush);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ZoneColour(state_, zone.slot));
        }
        painter.drawRoundedRect(bar, 3, 3);
    }
}

void PreviewWindow::DrawStatus(QPainter& painter) const {
    painter.setFont(font());
    painter.setPen(QColor(0xE0, 0xE0, 0xE0));
    QString status = QStringLiteral("frames %1   %2/s   %3")
                         .arg(state_.frames)
                         .arg(state_.rate, 0, 'f', 1)
                         .arg(portPath_);
    // The dropped count appears only once bytes have been dropped.
    if (state_.droppedBytes != 0) {
        status += QStringLiteral("   dropped %1 bytes").arg(state_.droppedBytes);
    }
    painter.drawText(
        QRect(kMargin, height() - kStatusHeight - 2, width() - 2 * kMargin, kStatusHeight),
        Qt::AlignLeft | Qt::AlignVCenter, status);
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    // The window only reports the close; how the program ends is left to whoever handles closed.
    event->accept();
    emit closed();
}

}  // namespace halo::preview
