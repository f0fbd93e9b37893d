#pragma once
// The LED preview's window: an outline of the screen with every zone drawn where it samples,
// and around the outline, on the edge nearest to each zone, a bar in the colour its LEDs show.

#include <QString>
#include <QWidget>

#include <array>

#include "tools/led_preview/console_view.h"
#include "tools/led_preview/zone_map.h"

class QCloseEvent;
class QPaintEvent;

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
    const ZoneMap& zones_;
    const PreviewState& state_;
    QString portPath_;
    std::array<QString, ZoneCount> slotLabels_;  // "1" to "14", made once
};

}  // namespace halo::preview
