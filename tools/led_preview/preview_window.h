#pragma once
// The LED preview's window: an outline of the screen with every zone drawn where it samples,
// and around the outline, on the edge nearest to each zone, a bar in the colour its LEDs show.

#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

#include "tools/led_preview/console_view.h"
#include "tools/led_preview/zone_map.h"

class QCloseEvent;
class QPaintEvent;
class QPainter;

namespace halo::preview {

class PreviewWindow : public QWidget {
    Q_OBJECT

  public:
    PreviewWindow(const ZoneMap& zones, const PreviewState& state, QString portPath);

  signals:
    // The user closed the window.
    void closed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // The screen's outline: the screen's proportions, as large as the room the bars and the
    // status line leave allows, centred in it. None when the window is too small for any.
    std::optional<QRectF> ScreenOutline() const;
    // Each zone where it samples, in its colour and with its slot number.
    void DrawZones(QPainter& painter, const QRectF& outline) const;
    // Each zone's LED bar beside the outline, on the edge nearest to the zone.
    void DrawBars(QPainter& painter, const QRectF& outline) const;
    // What the preview reads, and how fast.
    void DrawStatus(QPainter& painter) const;

    const ZoneMap& zones_;
    const PreviewState& state_;
    QString portPath_;
    std::array<QString, ZoneCount> slotLabels_;  // "1" to "14", made once
};

}  // namespace halo::preview
