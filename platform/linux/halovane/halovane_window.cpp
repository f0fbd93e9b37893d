/*
 * The Qt side of Halovane's window. MainWidget hands its close and minimise events to
 * HalovaneWindow, and FrameTimer routes a QBasicTimer's events to a HalovaneWindow member
 * function. HalovaneWindow builds its controls from the layout tables, passes slider, tray, power
 * and tick events to app_, and answers the HalovanePlatform calls. A tick runs the core and then
 * UpdateSourceWatch, which binds the screen source's descriptor to a QSocketNotifier and arms the
 * call-back timer; news from either comes back through TakeWatchNews, which can run a tick at
 * once. Create must come before any call that touches widget_ or the timers, and Destroy after the
 * event loop.
 */
#include "platform/linux/halovane/halovane_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QSocketNotifier>
#include <QString>
#include <QTimerEvent>

#include <stdexcept>
#include <utility>

#include "common/trace_events.h"
#include "halovane/halovane_window_layout.h"
#include "link/led_output_driver.h"
#include "platform/linux/system/alsa_sound.h"
#include "platform/linux/system/logind_power.h"
#include "platform/linux/system/settings_location.h"
#include "platform/linux/ui/program_start.h"
#include "platform/linux/ui/qt_controls.h"

namespace halovane::qt {

namespace {

using halo::qt::ColourLabel;
using halo::qt::MakePixelFont;
using halo::qt::MsSansSerifFaces;
using halo::qt::ToQColor;
using halo::qt::TrackBar;

namespace layout = halovane::layout;

QFont ToQFont(const layout::Font& font) {
    return MakePixelFont({MsSansSerifFaces(), font.pixelHeight, font.bold, font.underline});
}

}  // namespace

MainWidget::MainWidget(HalovaneWindow& owner)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      owner_(owner) {}

MainWidget::~MainWidget() = default;

void MainWidget::closeEvent(QCloseEvent* event) {
    // The close is accepted; ending the program is left to OnCloseBox, which leaves the event
    // loop.
    event->accept();
    owner_.OnCloseBox();
}

void MainWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The program's own showMinimized calls set minimizingItself_, so only a minimise by the
    // window manager or the user reaches OnMinimized.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && !owner_.minimizingItself_) {
        owner_.OnMinimized();
    }
}

FrameTimer::FrameTimer(HalovaneWindow& owner, void (HalovaneWindow::*onTimer)(), QObject* parent)
    : QObject(parent), owner_(owner), onTimer_(onTimer) {}

FrameTimer::~FrameTimer() = default;

bool FrameTimer::Start(int intervalMs) {
    // Starting a running QBasicTimer restarts its count from now, and PreciseTimer keeps the
    // interval to the millisecond.
    timer_.start(intervalMs, Qt::PreciseTimer, this);
    return timer_.isActive();
}

void FrameTimer::Stop() {
    timer_.stop();
}

void FrameTimer::timerEvent(QTimerEvent* event) {
    // Only this object's own timer calls the member function; any other timer event goes to
    // QObject.
    if (event->timerId() == timer_.timerId()) {
        (owner_.*onTimer_)();
    } else {
        QObject::timerEvent(event);
    }
}

HalovaneWindow::HalovaneWindow() : sound_(std::make_unique<halo::linux_layer::AlsaSound>()) {}

HalovaneWindow::~HalovaneWindow() = default;

void HalovaneWindow::Create() {
    widget_ = std::make_unique<MainWidget>(*this);
    MainWidget& window = *widget_;
    window.setWindowTitle(QString::fromUtf8(kApplicationTitle));
    window.setWindowIcon(halo::qt::ProgramIcon());
    // A fixed frame with a close box only, always on top, at its place on the screen.
    window.setFixedSize(layout::kWindow.width, layout::kWindow.height);
    window.move(layout::kWindow.left, layout::kWindow.top);
    QPalette colours = window.palette();
    colours.setColor(QPalette::Window, ToQColor(layout::kWindowBackground));
    colours.setColor(QPalette::WindowText, ToQColor(layout::kBlack));
    window.setPalette(colours);
    window.setAutoFillBackground(true);
    window.setFont(ToQFont(layout::kWindowFont));
    // The hand pointer over the background and the labels; the sliders keep the arrow.
    window.setCursor(Qt::PointingHandCursor);
    CreateControls();

    // Both timers are children of the window, so Qt deletes them with it; Destroy then only nulls
    // these pointers.
    frameTimer_ = new FrameTimer(*this, &HalovaneWindow::OnFrameTimer, &window);
    watchCallTimer_ = new FrameTimer(*this, &HalovaneWindow::OnWatchCallTime, &window);

    // Each callback checks app_, as the tray can fire before Attach binds an app.
    tray_.Create(window, {[this] {
                              if (app_ != nullptr) {
                                  app_->OnTrayIconClicked();
                              }
                          },
                          [this] {
                              if (app_ != nullptr) {
                                  app_->OnCloseClicked();
                              }
                          },
                          [this] {
                              // A window that waited in the tray would now be out of reach.
                              if (!widget_->isVisible()) {
                                  // widget_ still exists here, because Destroy removes the tray
                                  // before the window.
                                  MinimizeToTaskbar();
                              }
                          },
                          [this](std::string_view text) { ShowError("Error", text); },
                          [this] { return app_ != nullptr && app_->CanShareScreenAgain(); },
                          [this] {
                              if (app_ != nullptr) {
                                  app_->OnShareScreenAgainClicked();
                              }
                          }});

    // The icon is shown from the moment the window exists.
    SetTrayIconVisible(true);
}

void HalovaneWindow::CreateControls() {
    CreateFixedLabels();
    CreateValueLabels();
    CreateTrackBars();
}

void HalovaneWindow::CreateFixedLabels() {
    MainWidget& window = *widget_;
    const QColor black = ToQColor(layout::kBlack);
    for (const layout::FixedLabel& fixed : layout::kFixedLabels) {
        auto* label = new ColourLabel(
            {.parent = &window,
             // In the user's language; "x" and "__" are no words and stay as they are.
             .text = QCoreApplication::translate(layout::kTextContext, fixed.text),
             .left = fixed.box.left,
             .top = fixed.box.top,
             .width = fixed.box.width,
             .height = fixed.box.height,
             .font = ToQFont(fixed.font),
             .background = fixed.hasBackground ? ToQColor(fixed.background) : QColor(),
             .textColour = fixed.textColour == layout::TextColour::Black
                               ? black
                               : QGuiApplication::palette().color(QPalette::WindowText),
             .centred = fixed.centred,
             .sizeToText = fixed.sizeToText});
        // Only the Close and Minimize roles get click handlers; every other fixed label is plain
        // text.
        if (fixed.role == layout::LabelRole::Close) {
            label->SetClickHandler([this] {
                if (app_ != nullptr) {
                    app_->OnCloseClicked();
                }
            });
        } else if (fixed.role == layout::LabelRole::Minimize) {
            label->SetClickHandler([this] {
                if (app_ != nullptr) {
                    app_->OnMinimiseClicked();
                }
            });
        }
    }
}

void HalovaneWindow::CreateValueLabels() {
    MainWidget& window = *widget_;
    const QColor black = ToQColor(layout::kBlack);
    const QFont windowFont = ToQFont(layout::kWindowFont);
    // The count 5 matches valueLabels_ and trackBars_, and the index follows ValueLabel's order.
    for (int i = 0; i < 5; ++i) {
        const layout::ValueLabel& value = layout::kValueLabels[i];
        valueLabels_[i] = new ColourLabel(
            {.parent = &window,
             .left = value.box.left,
             .top = value.box.top,
             .width = value.box.width,
             .height = value.box.height,
             .font = windowFont,
             .background = value.hasBackground ? ToQColor(value.background) : QColor(),
             .textColour = black,
             .centred = true});
    }
}

void HalovaneWindow::CreateTrackBars() {
    MainWidget& window = *widget_;
    // Created in tab order: brightness first.
    for (int i = 0; i < 5; ++i) {
        const layout::TrackBar& design = layout::kTrackBars[i];
        TrackBar* bar = new TrackBar({.parent = &window,
                                      .left = design.box.left,
                                      .top = design.box.top,
                                      .width = design.box.width,
                                      .height = design.box.height,
                                      .vertical = design.vertical,
                                      .minimum = layout::kTrackBarMinimum,
                                      .maximum = layout::kTrackBarMaximum,
                                      .tickFrequency = layout::kTrackBarTickFrequency,
                                      .lineSize = layout::kTrackBarLineSize,
                                      .pageSize = layout::kTrackBarPageSize,
                                      .position = design.position});
        bar->setCursor(Qt::ArrowCursor);
        // The bar is the context object, so the connection goes with the bar; i is later cast to
        // Slider.
        QObject::connect(bar, &QSlider::valueChanged, bar,
                         [this, i](int position) { OnTrackBarValue(i, position); });
        trackBars_[i] = bar;
    }
}

void HalovaneWindow::ShowAfterCreate() {
    // Three outcomes: shown, kept hidden in the tray, or shown minimised on the taskbar when there
    // is no tray to wait in.
    if (!hideAtStart_) {
        widget_->show();
        halo::TraceWindowShown();
    } else if (tray_.Shown()) {
        halo::TraceWindowHiddenAtStart();
    } else {
        // No notification area to live in: the program waits on the taskbar instead.
        minimizingItself_ = true;
        widget_->showMinimized();
        minimizingItself_ = false;
        halo::TraceWindowMinimizedAtStart();
    }
}

void HalovaneWindow::StartPowerEvents() {
    power_ = std::make_unique<halo::linux_layer::LogindPower>();
    power_->SetSuspendCallback([this] { OnPower(kPowerSuspend); });
    power_->SetResumeCallback([this] { OnPower(kPowerResume); });
    // Without a system bus or a login manager the program runs without power handling.
    if (!power_->Start()) {
        power_.reset();
    }
}

void HalovaneWindow::Destroy() {
    if (!widget_) {
        return;
    }
    // The timers stop and the notifier, whose lambda captures this, goes first, so no callback
    // reaches a half-destroyed window.
    frameTimer_->Stop();
    watchCallTimer_->Stop();
    // The notifier is not a child of the window, so it has to be freed here.
    sourceNotifier_.reset();
    tray_.Destroy();
    power_.reset();
    // The timers and the icon are children of the window and go with it.
    widget_.reset();
    frameTimer_ = nullptr;
    watchCallTimer_ = nullptr;
    // The labels and bars were freed with the window; the arrays must not keep pointers to them.
    valueLabels_.fill(nullptr);
    trackBars_.fill(nullptr);
}

void HalovaneWindow::OnTrackBarValue(int index, int position) {
    if (app_ == nullptr) {
        return;
    }
    const auto id = static_cast<Slider>(index);
    // A position equal to the one the core already holds is not reported again.
    if (position != app_->SliderPosition(id)) {
        app_->OnSliderMoved(id, position);
    }
}

void HalovaneWindow::OnFrameTimer() {
    RunTick();
}

void HalovaneWindow::RunTick() {
    if (app_ != nullptr) {
        app_->OnTick();
    }
    UpdateSourceWatch();
}

void HalovaneWindow::UpdateSourceWatch() {
    if (watch_ == nullptr) {
        return;
    }
    const int descriptor = watch_->WatchFd();
    // The descriptor can change when the source opens again; a notifier on the old one is dropped.
    // For example, going from 7 to -1 drops it and does not make a new one.
    if (sourceNotifier_ && sourceNotifier_->socket() != descriptor) {
        sourceNotifier_.reset();
    }
    if (descriptor >= 0 && !sourceNotifier_) {
        sourceNotifier_ = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
        // The notifier starts off; the block below turns it on only when the watch asks.
        sourceNotifier_->setEnabled(false);
        QObject::connect(sourceNotifier_.get(), &QSocketNotifier::activated, sourceNotifier_.get(),
                         [this] { OnSourceReadable(); });
    }
    if (sourceNotifier_) {
        // Turned on and off only when that changes: the screen mostly stays still or keeps
        // moving.
        const bool watch = watch_->WatchUntilNextTick();
        if (sourceNotifier_->isEnabled() != watch) {
            sourceNotifier_->setEnabled(watch);
        }
    }
    const int callInMs = watch_->MsUntilCall();
    // A value of 0 or more arms the timer from now, restarting it if it runs; a negative value
    // stops it.
    if (callInMs >= 0) {
        watchCallTimer_->Start(callInMs);
    } else if (watchCallTimer_->Active()) {
        watchCallTimer_->Stop();
    }
}

void HalovaneWindow::OnSourceReadable() {
    // Turned off first, so a descriptor that stays readable does not keep firing;
    // UpdateSourceWatch turns it back on when asked.
    sourceNotifier_->setEnabled(false);
    TakeWatchNews(watch_->WatchedFdReadable());
}

void HalovaneWindow::OnWatchCallTime() {
    // A QBasicTimer repeats, so it is stopped on its first event to act as a one-shot.
    watchCallTimer_->Stop();
    TakeWatchNews(watch_->CallTimeCame());
}

void HalovaneWindow::TakeWatchNews(halo::linux_layer::WatchNews news) {
    // Only while the core runs its ticks: it stops the frame timer while a box is up, during
    // start-up and when the user set no period.
    if (news == halo::linux_layer::WatchNews::PictureWaiting && frameTimer_->Active()) {
        RunTick();
    } else {
        UpdateSourceWatch();  // a source may go on watching until the tick
    }
}

void HalovaneWindow::OnPower(std::uint32_t code) {
    halo::TracePower(code);
    if (code == kPowerResume) {
        // The retry comes before the app hears of the resume.
        halo::RetryControllerNow();  // a controller lost during the sleep is tried at once
    }
    if (app_ != nullptr) {
        app_->OnPowerBroadcast(code);
    }
}

void HalovaneWindow::OnMinimized() {
    // A tray that is shown or can be shown takes the window; otherwise it stays minimised on the
    // taskbar.
    if (tray_.Shown() || TrayPresence::Available()) {
        // Minimising sends the program to the notification area.
        widget_->hide();
        halo::TraceWindowMinimizedToTray();
    } else {
        // No notification area: the window stays on the taskbar, and the icon comes when a
        // tray does.
        halo::TraceWindowMinimizedToTaskbar();
    }
    // The icon is wanted in both cases; on the taskbar it appears once a tray does.
    SetTrayIconVisible(true);
}

void HalovaneWindow::OnCloseBox() {
    // As on Windows: the program ends without Shutdown (no close sound, the device is not
    // closed by the program); the icon goes when the window is destroyed.
    closeRequested_ = true;
    // The timers stop so that no tick runs between the request to exit and the end of the loop.
    frameTimer_->Stop();
    watchCallTimer_->Stop();
    QCoreApplication::exit(0);
}

void HalovaneWindow::MinimizeToTaskbar() {
    minimizingItself_ = true;
    widget_->showMinimized();
    minimizingItself_ = false;
    halo::TraceWindowMinimizedToTaskbar();
}

void HalovaneWindow::EndOnSignal() {
    endingOnSignal_ = true;
    // The open box goes with the event loops that CloseMainWindow ends.
    if (QWidget* box = QApplication::activeModalWidget()) {
        box->close();
    }
}

void HalovaneWindow::ShowError(std::string_view caption, std::string_view text) {
    if (endingOnSignal_) {
        // The trace records the box as shown and closed at once, as if it had been answered.
        halo::TraceBoxShown(std::string(caption), std::string(text) + " (not shown: ending)");
        halo::TraceBoxClosed();
        return;
    }
    dialogs_.ShowError(caption, text);
}

void HalovaneWindow::SetLabelText(ValueLabel label, std::string_view text) {
    // Valid only between Create and Destroy, while the array holds live labels.
    valueLabels_[static_cast<int>(label)]->setText(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void HalovaneWindow::ShowSliderPosition(Slider bar, int position) {
    trackBars_[static_cast<int>(bar)]->SetPositionQuietly(position);
}

void HalovaneWindow::SetFrameTimer(bool enabled, std::uint16_t intervalMs) {
    // An interval of 0 counts as off even when enabled is true.
    if (enabled && intervalMs != 0) {
        if (watch_ != nullptr) {
            // The watch learns the period before the timer starts counting it.
            watch_->TickPeriodIs(intervalMs);
        }
        // Start also restarts the count when the timer already runs.
        if (!frameTimer_->Start(intervalMs)) {
            throw std::runtime_error("Not enough timers available");
        }
        halo::TraceTimerOn(intervalMs);
    } else {
        frameTimer_->Stop();
        halo::TraceTimerOff();
    }
}

bool HalovaneWindow::PlaySoundFile(const char* path) {
    // The core names its sounds relative to the settings folder; when that has no resource/
    // they come from the installed ones. The trace keeps the core's name.
    const bool played =
        soundFolder_.empty()
            ? sound_->PlayFile(path)
            : sound_->PlayFile(halo::linux_layer::SoundPath(soundFolder_, path).c_str());
    halo::TraceSound(path, played);
    return played;
}

void HalovaneWindow::KeepMainWindowHiddenAtStart() {
    hideAtStart_ = true;
}

void HalovaneWindow::MinimizeApplication() {
    // A visible window that is not minimised is minimised; otherwise only the icon is asked for.
    if (widget_->isVisible() && !widget_->isMinimized()) {
        if (tray_.Shown() || TrayPresence::Available()) {
            OnMinimized();
        } else {
            MinimizeToTaskbar();
            SetTrayIconVisible(true);
        }
    } else {
        SetTrayIconVisible(true);
    }
}

void HalovaneWindow::RestoreApplication() {
    // A hidden window is left hidden; only a minimised one is restored.
    if (widget_->isMinimized()) {
        widget_->showNormal();
    }
}

void HalovaneWindow::ShowMainWindow() {
    widget_->show();
    halo::TraceWindowShown();
}

void HalovaneWindow::BringApplicationToFront() {
    widget_->raise();
    widget_->activateWindow();
}

void HalovaneWindow::CloseMainWindow() {
    // Ends the event loop once the running handler has returned (nested loops of open boxes
    // end too); the window is destroyed after the loop.
    halo::TraceCloseRequested();
    closeRequested_ = true;
    // exit(0) returns at once; the loop ends after the running handler returns.
    QCoreApplication::exit(0);
}

void HalovaneWindow::SetTrayIconVisible(bool visible) {
    tray_.SetWanted(visible);
}

void HalovaneWindow::HideToTray() {
    if (tray_.Shown()) {
        widget_->hide();
        halo::TraceWindowHidden();
    } else if (!widget_->isVisible() || !widget_->isMinimized()) {
        MinimizeToTaskbar();
    }
}

}  // namespace halovane::qt

namespace halovane::qt {

void HalovaneWindow::ControllerState(State state, std::string_view detail) {
    switch (state) {
        case State::Sending:
            // An empty tooltip while the output sends.
            tray_.SetToolTip({});
            break;
        case State::Waiting:
            tray_.SetToolTip(
                QCoreApplication::translate("HalovaneWindow", "Waiting for the LED controller")
                    .toStdString());
            break;
        case State::Refused:
            tray_.SetToolTip(
                QCoreApplication::translate("HalovaneWindow",
                                            "The LED controller does not answer: %1")
                    .arg(QString::fromUtf8(detail.data(), static_cast<qsizetype>(detail.size())))
                    .toStdString());
            break;
    }
}

}  // namespace halovane::qt
