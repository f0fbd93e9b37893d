#pragma once
// The zone editor's window: full screen on the monitor Halovane reads, the picture of that
// monitor underneath, the 14 zones drawn where Halovane samples them, and a small panel with
// the selected zone's numbers, the LED tests, the layout menu, undo/redo and saving. All
// editing goes through the portable ZoneDocument; this class only draws it and forwards input.

#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>

#include "halozones/common_layout.h"
#include "halozones/zone_document.h"
#include "platform/linux/halozones/led_link.h"
#include "platform/linux/halozones/screen_picture.h"

class QCheckBox;
class QFrame;
class QLabel;
class QSpinBox;

namespace halozones::qt {

class ZoneEditorWindow : public QWidget {
  public:
    ZoneEditorWindow(ZoneDocument& document, ScreenPicture& picture, LedLink& led);

    // Says what opening the file found (a box for a file Halovane refuses, with Halovane's
    // text; a box for an unreadable file) and fills the panel. Call once, after showing.
    void ReportOpenState();

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void BuildPanel();
    QWidget* BuildButtons();
    void AddShortcuts();
    // Brings the panel, the title and the LED test up to date with the document.
    void Refresh();
    void PaintZone(QPainter& painter, std::size_t zone, const std::array<std::uint8_t, 3>& rgb);
    QRectF ToWidget(const PixelRect& rect) const;
    QPoint ToScreen(const QPointF& point) const;
    void UpdateCursor(const QPoint& screenPoint);

    void TakePicture();
    void RefreshPicture();
    void ChooseLayout();
    void ApplyLayout(const CommonLayout& layout);
    // Saves; true when the file was written.
    bool Save();
    bool SaveAs();
    bool ReportSave(const SaveOutcome& outcome);
    void AfterSave(int changedKeys);
    void OfferRestart();

    void SetLedTest(bool lightZone, bool liveColours);
    void SendLedFrame();
    void SetStatus(const QString& text);

    ZoneDocument& document_;
    ScreenPicture& picture_;
    LedLink& led_;
    ZoneColours colours_{};

    QFrame* panel_ = nullptr;
    QLabel* zoneLabel_ = nullptr;
    std::array<QSpinBox*, 4> fields_{};
    QCheckBox* lightZone_ = nullptr;
    QCheckBox* liveColours_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer liveTimer_;
    bool refreshing_ = false;
    static constexpr std::uint64_t kNotShown = ~std::uint64_t{0};
    std::uint64_t shownRevision_ = kNotShown;
    CommonLayout lastLayout_;
};

}  // namespace halozones::qt
