#include "platform/linux/halovane/halovane_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "common/trace_events.h"
#include "platform/linux/common/program_start.h"
#include "platform/linux/common/qt_controls.h"
#include "platform/linux/halovane/halovane_services.h"

namespace halovane::qt {

namespace {

using halo::qt::ColourLabel;
using halo::qt::LabelArgs;
using halo::qt::MakePixelFont;
using halo::qt::MsSansSerifFaces;
using halo::qt::TrackBar;

const QColor kGray(128, 128, 128);
const QColor kMaroon(128, 0, 0);
const QColor kSkyBlue(166, 202, 240);
const QColor kRed(255, 0, 0);
const QColor kLime(0, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kBlack(0, 0, 0);

// The window as laid out at 96 DPI (Qt scales with the screen's DPI).
constexpr int kLeft = 199;
constexpr int kTop = 123;
constexpr int kClientWidth = 225;
constexpr int kClientHeight = 462;

// How often the program looks whether a notification area has appeared or gone.
constexpr int kTrayPollMs = 2000;

struct TrackBarLayout {
    int left, top, width, height;
    bool vertical;
    int position;
};
constexpr TrackBarLayout kTrackBars[5] = {
    {8, 80, 209, 45, false, 1},    {8, 152, 209, 49, false, 1},    {16, 208, 49, 209, true, 128},
    {88, 208, 49, 209, true, 128}, {160, 208, 49, 209, true, 128},
};

struct ValueLabelLayout {
    int left, top, width, height;
    const QColor* background;  // null: the window's
};
// Label5, Label6, Label7 (gains) and Label8, Label9 (brightness, saturation).
constexpr ValueLabelLayout kValueLabels[5] = {
    {16, 424, 41, 25, &kRed},   {88, 424, 41, 25, &kLime},   {160, 424, 41, 25, &kBlue},
    {136, 64, 47, 20, nullptr}, {160, 136, 47, 20, nullptr},
};

}  // namespace

MainWidget::MainWidget(HalovaneWindow& owner)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      owner_(owner) {}

MainWidget::~MainWidget() = default;

void MainWidget::closeEvent(QCloseEvent* event) {
    event->accept();
    owner_.OnCloseBox();
}

void MainWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && !owner_.minimizingItself_) {
        owner_.OnMinimized();
    }
}

HalovaneWindow::HalovaneWindow() : services_(std::make_unique<Services>()) {}

HalovaneWindow::~HalovaneWindow() = default;

std::string HalovaneWindow::OpenCapture() {
    return services_->OpenCapture();
}

void HalovaneWindow::Create() {
    widget_ = std::make_unique<MainWidget>(*this);
    MainWidget& window = *widget_;
    window.setWindowTitle(QString::fromUtf8(kApplicationTitle));
    window.setWindowIcon(halo::qt::ProgramIcon());
    // A fixed frame with a close box only, always on top, at its place on the screen.
    window.setFixedSize(kClientWidth, kClientHeight);
    window.move(kLeft, kTop);
    QPalette colours = window.palette();
    colours.setColor(QPalette::Window, kGray);
    colours.setColor(QPalette::WindowText, kBlack);
    window.setPalette(colours);
    window.setAutoFillBackground(true);
    window.setFont(MakePixelFont({MsSansSerifFaces(), 16, true, false}));
    // The hand pointer over the background and the labels; the sliders keep the arrow.
    window.setCursor(Qt::PointingHandCursor);
    CreateControls();

    frameTimer_ = new QTimer(&window);
    frameTimer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(frameTimer_, &QTimer::timeout, &window, [this] { OnFrameTimer(); });

    trayIcon_ = new QSystemTrayIcon(halo::qt::ProgramIcon(), &window);
    QObject::connect(trayIcon_, &QSystemTrayIcon::activated, &window,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         // A left click; there is no double-click handler.
                         if (reason == QSystemTrayIcon::Trigger && form_ != nullptr) {
                             form_->OnTrayIconClick();
                         }
                     });
    trayPoll_ = new QTimer(&window);
    trayPoll_->setInterval(kTrayPollMs);
    QObject::connect(trayPoll_, &QTimer::timeout, &window, [this] { UpdateTrayIcon(); });
    trayPoll_->start();

    // The icon is shown from the moment the window exists.
    SetTrayIconVisible(true);
}

void HalovaneWindow::CreateControls() {
    MainWidget& window = *widget_;
    const QFont windowFont = MakePixelFont({MsSansSerifFaces(), 16, true, false});
    const QFont bigFont = MakePixelFont({MsSansSerifFaces(), 32, true, false});
    const QFont bigUnderlinedFont = MakePixelFont({MsSansSerifFaces(), 32, true, true});

    auto* closeLabel = new ColourLabel({.parent = &window,
                                        .text = QStringLiteral("x"),
                                        .left = 120,
                                        .top = 8,
                                        .width = 89,
                                        .height = 41,
                                        .font = bigFont,
                                        .background = kMaroon,
                                        .textColour = kBlack,
                                        .centred = true});
    closeLabel->SetClickHandler([this] {
        if (form_ != nullptr) {
            form_->OnLabel2Click();
        }
    });
    auto* minimizeLabel =
        new ColourLabel({.parent = &window,
                         .text = QStringLiteral("__"),
                         .left = 16,
                         .top = 8,
                         .width = 89,
                         .height = 41,
                         .font = bigUnderlinedFont,
                         .background = kSkyBlue,
                         .textColour = QGuiApplication::palette().color(QPalette::WindowText),
                         .centred = true});
    minimizeLabel->SetClickHandler([this] {
        if (form_ != nullptr) {
            form_->OnLabel3Click();
        }
    });
    new ColourLabel({.parent = &window,
                     .text = QString::fromUtf8("\u042F\u0440\u043A\u043E\u0441\u0442\u044C"),
                     .left = 56,
                     .top = 64,
                     .width = 72,
                     .height = 20,
                     .font = windowFont,
                     .textColour = kBlack,
                     .sizeToText = true});
    new ColourLabel(
        {.parent = &window,
         .text = QString::fromUtf8(
             "\u041D\u0430\u0441\u044B\u0449\u0435\u043D\u043D\u043E\u0441\u0442\u044C"),
         .left = 24,
         .top = 136,
         .width = 128,
         .height = 20,
         .font = windowFont,
         .textColour = kBlack,
         .sizeToText = true});
    for (int i = 0; i < 5; ++i) {
        const ValueLabelLayout& layout = kValueLabels[i];
        valueLabels_[i] = new ColourLabel(
            {.parent = &window,
             .left = layout.left,
             .top = layout.top,
             .width = layout.width,
             .height = layout.height,
             .font = windowFont,
             .background = layout.background != nullptr ? *layout.background : QColor(),
             .textColour = kBlack,
             .centred = true});
    }

    // Created in tab order: TrackBar1 first.
    for (int i = 0; i < 5; ++i) {
        const TrackBarLayout& layout = kTrackBars[i];
        TrackBar* bar = new TrackBar({.parent = &window,
                                      .left = layout.left,
                                      .top = layout.top,
                                      .width = layout.width,
                                      .height = layout.height,
                                      .vertical = layout.vertical,
                                      .minimum = 0,
                                      .maximum = 255,
                                      .tickFrequency = 10,
                                      .lineSize = 1,
                                      .pageSize = 2,
                                      .position = layout.position});
        bar->setCursor(Qt::ArrowCursor);
        QObject::connect(bar, &QSlider::valueChanged, bar,
                         [this, i](int position) { OnTrackBarValue(i, position); });
        trackBars_[i] = bar;
    }
}

void HalovaneWindow::ShowAfterCreate() {
    if (!hideAtStart_) {
        widget_->show();
        halo::TraceWindowShown();
    } else if (trayShown_) {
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
    services_->StartPower([this](std::uint32_t code) { OnPower(code); });
}

void HalovaneWindow::Destroy() {
    if (!widget_) {
        return;
    }
    frameTimer_->stop();
    trayPoll_->stop();
    if (trayShown_) {
        trayIcon_->hide();
        trayShown_ = false;
        halo::TraceTrayRemoved();
    }
    services_->StopPower();
    // The timers and the icon are children of the window and go with it.
    widget_.reset();
    frameTimer_ = nullptr;
    trayPoll_ = nullptr;
    trayIcon_ = nullptr;
    valueLabels_.fill(nullptr);
    trackBars_.fill(nullptr);
    services_->CloseCapture();
}

void HalovaneWindow::OnTrackBarValue(int index, int position) {
    if (form_ == nullptr) {
        return;
    }
    const auto id = static_cast<TrackBarId>(index);
    if (position != form_->TrackBarPosition(id)) {
        form_->OnTrackBarMoved(id, position);
    }
}

void HalovaneWindow::OnFrameTimer() {
    if (form_ != nullptr) {
        form_->OnTimer();
    }
}

void HalovaneWindow::OnPower(std::uint32_t code) {
    halo::TracePower(code);
    if (form_ != nullptr) {
        form_->OnPowerBroadcast(code);
    }
}

void HalovaneWindow::OnMinimized() {
    if (trayShown_ || TrayAvailable()) {
        // Minimising sends the program to the notification area.
        widget_->hide();
        halo::TraceWindowMinimizedToTray();
        SetTrayIconVisible(true);
    } else {
        // No notification area: the window stays on the taskbar, and the icon comes when a
        // tray does.
        halo::TraceWindowMinimizedToTaskbar();
        SetTrayIconVisible(true);
    }
}

void HalovaneWindow::OnCloseBox() {
    // As on Windows: the program ends without FormDestroy (no close sound, the device is not
    // closed by the program); the icon goes when the window is destroyed.
    closeRequested_ = true;
    frameTimer_->stop();
    QCoreApplication::exit(0);
}

bool HalovaneWindow::TrayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void HalovaneWindow::UpdateTrayIcon() {
    if (trayIcon_ == nullptr) {
        return;
    }
    const bool available = TrayAvailable();
    if (trayShown_ && !trayWanted_) {
        trayIcon_->hide();
        trayShown_ = false;
        halo::TraceTrayRemoved();
    } else if (trayShown_ && !available) {
        trayIcon_->hide();
        trayShown_ = false;
        halo::TraceTrayLost();
        // A window that waited in the tray would now be out of reach.
        if (!widget_->isVisible()) {
            MinimizeToTaskbar();
        }
    }
    if (trayWanted_ && !trayShown_) {
        if (available) {
            trayIcon_->show();
            trayShown_ = true;
            trayMissingReported_ = false;
            halo::TraceTrayAdd(true);
        } else if (!trayMissingReported_) {
            trayMissingReported_ = true;
            halo::TraceTrayAdd(false);
        }
    }
}

void HalovaneWindow::MinimizeToTaskbar() {
    minimizingItself_ = true;
    widget_->showMinimized();
    minimizingItself_ = false;
    halo::TraceWindowMinimizedToTaskbar();
}

void HalovaneWindow::ShowError(std::string_view caption, std::string_view text) {
    dialogs_.ShowError(caption, text);
}

void HalovaneWindow::SetLabelText(LabelId label, std::string_view text) {
    valueLabels_[static_cast<int>(label)]->setText(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void HalovaneWindow::ShowTrackBarPosition(TrackBarId bar, int position) {
    trackBars_[static_cast<int>(bar)]->SetPositionQuietly(position);
}

void HalovaneWindow::SetFrameTimer(bool enabled, std::uint16_t intervalMs) {
    if (enabled && intervalMs != 0) {
        // Starting a running timer restarts its count, as SetTimer does.
        frameTimer_->start(intervalMs);
        if (!frameTimer_->isActive()) {
            throw std::runtime_error("Not enough timers available");
        }
        halo::TraceTimerOn(intervalMs);
    } else {
        frameTimer_->stop();
        halo::TraceTimerOff();
    }
}

bool HalovaneWindow::PlaySoundFile(const char* path) {
    const bool played = services_->PlaySound(path);
    halo::TraceSound(path, played);
    return played;
}

void HalovaneWindow::KeepMainWindowHiddenAtStart() {
    hideAtStart_ = true;
}

void HalovaneWindow::MinimizeApplication() {
    if (widget_->isVisible() && !widget_->isMinimized()) {
        if (trayShown_ || TrayAvailable()) {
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
    QCoreApplication::exit(0);
}

void HalovaneWindow::SetTrayIconVisible(bool visible) {
    trayWanted_ = visible;
    if (visible) {
        trayMissingReported_ = false;
    }
    UpdateTrayIcon();
}

void HalovaneWindow::HideToTray() {
    if (trayShown_) {
        widget_->hide();
        halo::TraceWindowHidden();
    } else if (!widget_->isVisible() || !widget_->isMinimized()) {
        MinimizeToTaskbar();
    }
}

ScreenSize HalovaneWindow::GetScreenSize() {
    return services_->Screen();
}

void HalovaneWindow::AcquireDesktopDC() {
    services_->AcquireScreen();
    desktopAcquired_ = true;
}

void HalovaneWindow::ReleaseDesktopDC() {
    if (desktopAcquired_) {
        services_->ReleaseScreen();
        desktopAcquired_ = false;
    }
}

void HalovaneWindow::CreateCaptureBitmap(int zone, std::uint16_t width, std::uint16_t height) {
    if (!services_->CreateZone(zone, width, height)) {
        char message[128];
        std::snprintf(message, sizeof message,
                      "Cannot create a capture bitmap of %u x %u pixels for zone %d",
                      static_cast<unsigned>(width), static_cast<unsigned>(height), zone + 1);
        throw std::runtime_error(message);
    }
    halo::TraceCaptureBitmap(zone, width, height);
}

halo::PixelBlock HalovaneWindow::CaptureZone(int zone, std::uint16_t x, std::uint16_t y) {
    return services_->Capture(zone, x, y);
}

}  // namespace halovane::qt
