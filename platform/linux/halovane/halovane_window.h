#pragma once
// Halovane's main window on Linux (Qt Widgets): the controls, the frame timer, the
// notification-area icon, sounds and power events behind HalovanePlatform. The screen is read by
// the source that ChooseScreenSource chose (screen_choice.h).

#include <QBasicTimer>
#include <QObject>
#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "halovane/halovane_app.h"
#include "halovane/halovane_platform.h"
#include "link/led_output.h"
#include "platform/linux/halovane/tray_presence.h"
#include "platform/linux/screen/between_ticks_watch.h"
#include "platform/linux/ui/qt_dialogs.h"

class QCloseEvent;
class QEvent;
class QMenu;
class QSocketNotifier;
class QTimerEvent;

namespace halo::qt {
class ColourLabel;
class TrackBar;
}  // namespace halo::qt

namespace halo::linux_layer {
class AlsaSound;
class LogindPower;
}  // namespace halo::linux_layer

namespace halovane::qt {

class HalovaneWindow;

// The top-level widget. Its own events (the caption's close box, a minimise by the window
// manager) go to HalovaneWindow.
class MainWidget : public QWidget {
  public:
    explicit MainWidget(HalovaneWindow& owner);
    ~MainWidget() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    HalovaneWindow& owner_;
};

// The window's timers: the frame timer, and the one a screen source's watch asks to be called
// back by. A QBasicTimer's events come to timerEvent here, without the signal a QTimer emits,
// and starting it registers it with the event dispatcher without QObject's own list of an
// object's timers: the core turns the frame timer off and on again on every tick.
class FrameTimer final : public QObject {
  public:
    FrameTimer(HalovaneWindow& owner, void (HalovaneWindow::*onTimer)(), QObject* parent);
    ~FrameTimer() override;

    // Starts the timer, or restarts its count when it runs (as SetTimer does); false when the
    // event dispatcher took no timer.
    bool Start(int intervalMs);
    void Stop();
    bool Active() const { return timer_.isActive(); }

  protected:
    void timerEvent(QTimerEvent* event) override;

  private:
    HalovaneWindow& owner_;
    void (HalovaneWindow::*onTimer_)();
    QBasicTimer timer_;
};

class HalovaneWindow : public HalovanePlatform, public halo::OutputNotices {
  public:
    HalovaneWindow();
    ~HalovaneWindow() override;
    HalovaneWindow(const HalovaneWindow&) = delete;
    HalovaneWindow& operator=(const HalovaneWindow&) = delete;

    // Creates the window and its controls (hidden), the frame timer and the notification-area
    // icon, which is placed at once when a tray is there.
    void Create();
    // Binds the app whose handlers the window's events run.
    void Attach(HalovaneApp& app) { app_ = &app; }
    // The screen source's watch (null: none): the event loop watches between ticks the
    // descriptor it offers, when it asks for it, calls it back when it asks to be, and runs a
    // tick at once when it says a new picture is waiting.
    void WatchBetweenTicks(halo::linux_layer::BetweenTicksWatch* watch) { watch_ = watch; }
    // The folder whose resource/ holds the sounds when the current folder has none (empty: the
    // core's names are used as they are).
    void SetSoundFolder(std::string folder) { soundFolder_ = std::move(folder); }
    // The options the program was started with (--port PATH, --monitor NAME), which the "Start
    // at login" entry passes on.
    void SetStartArguments(std::vector<std::string> arguments) {
        tray_.SetStartArguments(std::move(arguments));
    }
    // Shows the window unless start-up asked to keep it hidden; without a tray a window kept
    // hidden is shown minimised, so that the program can still be reached.
    void ShowAfterCreate();
    // Starts listening for suspend and resume; without a system bus the program runs without.
    void StartPowerEvents();
    // True once the program has asked to end (Shutdown, or the caption's close box).
    bool CloseRequested() const { return closeRequested_; }
    // A termination signal (SIGTERM: `kill`, the zone editor's restart) ends the program
    // through its close path even while one of its boxes is open: the open box is closed, and
    // a box its shutdown would show (a close sound that cannot be played) is only traced, as
    // nobody is there to answer it.
    void EndOnSignal();
    // The top-level widget (null before Create and after Destroy).
    QWidget* Widget() const { return widget_.get(); }
    // The notification-area icon's context menu: "Show", "Start at login", "Share the screen
    // again" (only while the desktop has stopped sharing it) and "Quit" (null before Create and
    // after Destroy).
    QMenu* TrayMenu() const { return tray_.Menu(); }
    // After the event loop: stops the timers, removes the icon and destroys the window, while
    // the application object still exists.
    void Destroy();

    // HalovanePlatform.
    void ShowError(std::string_view caption, std::string_view text) override;
    void SetLabelText(ValueLabel label, std::string_view text) override;
    void ShowSliderPosition(Slider bar, int position) override;
    void SetFrameTimer(bool enabled, std::uint16_t intervalMs) override;
    bool PlaySoundFile(const char* path) override;
    void KeepMainWindowHiddenAtStart() override;
    void MinimizeApplication() override;
    void RestoreApplication() override;
    void ShowMainWindow() override;
    void BringApplicationToFront() override;
    void CloseMainWindow() override;
    void SetTrayIconVisible(bool visible) override;
    void HideToTray() override;

    // OutputNotices: the LED output's state in the tray icon's tooltip.
    void ControllerState(State state, std::string_view detail) override;

  private:
    friend class MainWidget;
    friend class FrameTimer;

    // Runs the core's tick (which starts the frame timer's count again), then the watch.
    void RunTick();
    // After a tick and after news: watches the screen source's descriptor until the next tick
    // when the source asks for it, on its descriptor of the moment (it may open again after a
    // resume), and arms the call-back timer as it asks.
    void UpdateSourceWatch();
    void OnSourceReadable();
    void OnWatchCallTime();
    // A picture waiting is sent by a tick now, while the core runs its ticks.
    void TakeWatchNews(halo::linux_layer::WatchNews news);

    void CreateControls();
    void CreateFixedLabels();
    void CreateValueLabels();
    void CreateTrackBars();
    void OnTrackBarValue(int index, int position);
    void OnFrameTimer();
    void OnPower(std::uint32_t code);
    // The window was minimised (by the program or by the window manager).
    void OnMinimized();
    // The caption's close box: the program ends without Shutdown, as on Windows.
    void OnCloseBox();
    void MinimizeToTaskbar();

    HalovaneApp* app_ = nullptr;
    halo::qt::QtDialogs dialogs_;
    std::unique_ptr<MainWidget> widget_;
    std::array<halo::qt::ColourLabel*, 5> valueLabels_{};  // in ValueLabel's order
    std::array<halo::qt::TrackBar*, 5> trackBars_{};
    FrameTimer* frameTimer_ = nullptr;
    FrameTimer* watchCallTimer_ = nullptr;
    halo::linux_layer::BetweenTicksWatch* watch_ = nullptr;
    std::unique_ptr<QSocketNotifier> sourceNotifier_;
    TrayPresence tray_;
    std::string soundFolder_;
    bool hideAtStart_ = false;
    bool minimizingItself_ = false;
    bool closeRequested_ = false;
    bool endingOnSignal_ = false;

    std::unique_ptr<halo::linux_layer::AlsaSound> sound_;
    // Suspend and resume, while the system bus and a login manager are there.
    std::unique_ptr<halo::linux_layer::LogindPower> power_;
};

}  // namespace halovane::qt
