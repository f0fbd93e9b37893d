#pragma once
// Tintcheck's window on Linux (Qt Widgets): the swatch, the three sliders and their numbers,
// and the send timer behind TintcheckPlatform.

#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/linux/ui/qt_dialogs.h"
#include "tintcheck/tintcheck_app.h"
#include "tintcheck/tintcheck_platform.h"

class QCloseEvent;
class QTimer;

namespace halo::qt {
class ColourLabel;
class TrackBar;
}  // namespace halo::qt

namespace tintcheck::qt {

class TintcheckWindow;

// The top-level widget; closing it ends the program.
class MainWidget : public QWidget {
  public:
    explicit MainWidget(TintcheckWindow& owner);
    ~MainWidget() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    TintcheckWindow& owner_;
};

class TintcheckWindow : public TintcheckPlatform {
  public:
    TintcheckWindow();
    ~TintcheckWindow() override;
    TintcheckWindow(const TintcheckWindow&) = delete;
    TintcheckWindow& operator=(const TintcheckWindow&) = delete;

    // Creates the window and its controls (hidden) and the send timer.
    void Create();
    void Attach(TintcheckApp& app) { app_ = &app; }
    void Show();
    bool CloseRequested() const { return closeRequested_; }
    // The top-level widget (null before Create and after Destroy).
    QWidget* Widget() const { return widget_.get(); }
    // After the event loop: stops the timer and destroys the window while the application
    // object still exists.
    void Destroy();

    // TintcheckPlatform.
    void ShowError(std::string_view caption, std::string_view text) override;
    int SliderPosition(ColourBar bar) override;
    void SetSwatchColour(std::uint32_t colour) override;
    void SetLabelText(NumberLabel label, std::string_view text) override;
    void SetSendTimer(bool enabled) override;
    void CloseMainWindow() override;

  private:
    friend class MainWidget;

    void CreateControls();
    void OnClosed();

    TintcheckApp* app_ = nullptr;
    halo::qt::QtDialogs dialogs_;
    std::unique_ptr<MainWidget> widget_;
    halo::qt::ColourLabel* swatch_ = nullptr;
    std::array<halo::qt::ColourLabel*, 3> numbers_{};
    std::array<halo::qt::TrackBar*, 3> trackBars_{};
    QTimer* sendTimer_ = nullptr;
    // The numbers' texts as last shown, so that an unchanged number costs nothing.
    struct NumberText {
        std::array<char, 16> text{'0'};
        std::size_t length = 1;
    };
    std::array<NumberText, 3> numberTexts_{};
    std::uint32_t swatchColour_ = 0;
    int lastRedPosition_ = 0;
    bool closeRequested_ = false;
};

}  // namespace tintcheck::qt
