#pragma once
// The zone editor's window on Linux: full screen on the monitor Halovane reads, the picture of
// that monitor underneath, the 14 zones drawn where Halovane samples them, and a panel in the
// middle with the selected zone's numbers, the LED tests, the buttons and the editor's lines.
// Everything the editor does is the portable EditorController's (halozones/editor_controller.h);
// this window builds the widgets, passes the input on, paints what the controller says and
// shows its texts (translated). Its parts, by job:
//   zone_editor_window.cpp   the widgets, the panel and what follows a change
//   zone_editor_painter.cpp  the picture, the zones, their labels, the selection and the band
//   zone_editor_input.cpp    the pointer and the keys
//   zone_editor_dialogs.cpp  the boxes, the file dialog, the restart of Halovane
//   layout_dialog.cpp        the common layout dialog
// Another dialog (a settings dialog) goes in a file of its own and is opened from a button
// added in BuildButtons.

#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>

#include "halozones/common_layout.h"
#include "halozones/editor_controller.h"
#include "platform/linux/halozones/screen_picture.h"

class QCheckBox;
class QFrame;
class QLabel;
class QSpinBox;

namespace halozones::qt {

class ZoneEditorWindow : public QWidget {
  public:
    ZoneEditorWindow(EditorController& editor, ScreenPicture& picture);

    // Says what opening the file found (a box for a file that cannot be used as it is) and
    // fills the panel. Call once, after showing.
    void ReportOpenState();

    // The panel and its lines, for tests and screenshots.
    QFrame* Panel() const { return panel_; }
    QLabel* StatusLabel() const { return status_; }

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
    // zone_editor_window.cpp
    void BuildPanel();
    QWidget* BuildButtons();
    void AddShortcuts();
    void RunCommand(Command command);
    void Take(WindowStep step);
    // Brings the panel, the title and the picture up to date with the controller, when the
    // document changed since the last time (always with `force`).
    void Refresh(bool force = false);
    void ShowLines();
    // Makes the panel as tall (and, up to the window's width, as wide) as its texts need and
    // centres it.
    void FitPanel();
    void TakePicture();
    void RefreshPicture();
    QPoint ToScreen(const QPointF& point) const;

    // zone_editor_input.cpp
    void UpdateCursor(const QPoint& screenPoint);

    // zone_editor_dialogs.cpp
    void ChooseLayout();
    void AskOverwrite();
    void SaveAs();
    void AfterSave();
    void ShowSaveFailure();
    void OfferRestart();
    bool ConfirmQuit();

    EditorController& editor_;
    ScreenPicture& picture_;

    QFrame* panel_ = nullptr;
    QLabel* zoneLabel_ = nullptr;
    std::array<QSpinBox*, 4> fields_{};
    QCheckBox* lightZone_ = nullptr;
    QCheckBox* liveColours_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer tick_;
    bool refreshing_ = false;
    std::uint64_t shownRevision_ = ~std::uint64_t{0};
    CommonLayout lastLayout_;
    std::string restartLine_;
};

}  // namespace halozones::qt
