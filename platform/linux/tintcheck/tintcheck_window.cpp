/*
 * Implements TintcheckPlatform with a Qt top-level window holding three sliders, a colour swatch,
 * three number labels and a send timer. Create must run before Show and any platform call, since
 * those reach the widgets and the timer it makes; timer ticks and red-slider changes reach the
 * TintcheckApp only after Attach has set it. Closing the window, by the user or through
 * CloseMainWindow, sets the close flag, stops the timer and ends the event loop; Destroy then
 * frees the widget tree and clears every pointer into it.
 */
#include "platform/linux/tintcheck/tintcheck_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPalette>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <string_view>

#include "common/trace_events.h"
#include "platform/linux/ui/program_start.h"
#include "platform/linux/ui/qt_controls.h"
#include "tintcheck/tintcheck_window_layout.h"

namespace tintcheck::qt {

namespace {

using halo::qt::ColourLabel;
using halo::qt::ToQColor;
using halo::qt::TrackBar;

namespace layout = tintcheck::layout;

// With Qt::PreciseTimer this interval sends a cycle about every millisecond, as often as the event
// loop allows.
constexpr int kSendIntervalMs = 1;

// For example 0x00FF8040 gives red 0x40 (64), green 0x80 (128) and blue 0xFF (255); the top byte
// is ignored.
QColor SwatchColour(std::uint32_t colour) {
    // Red in the lowest byte, blue in the third.
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

}  // namespace

// A parentless top-level window; with Qt::CustomizeWindowHint only the listed title bar parts
// appear, so it has no maximize button, and it stays above other windows.
MainWidget::MainWidget(TintcheckWindow& owner)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      owner_(owner) {}

MainWidget::~MainWidget() = default;

void MainWidget::closeEvent(QCloseEvent* event) {
    event->accept();
    owner_.OnClosed();
}

TintcheckWindow::TintcheckWindow() = default;

TintcheckWindow::~TintcheckWindow() = default;

void TintcheckWindow::Create() {
    // Every control and the timer made below is a child of this widget and is freed with it when
    // widget_ is reset.
    widget_ = std::make_unique<MainWidget>(*this);
    MainWidget& window = *widget_;
    window.setWindowTitle(QString::fromUtf8(kWindowTitle));
    window.setWindowIcon(halo::qt::ProgramIcon());

    constexpr layout::ClientSize kClient = layout::ClientAreaSize();
    window.setFixedSize(kClient.width, kClient.height);
    window.move(layout::kWindowLeft, layout::kWindowTop);
    QPalette colours = window.palette();
    colours.setColor(QPalette::Window, ToQColor(layout::kInactiveCaption));
    colours.setColor(QPalette::WindowText, Qt::black);
    window.setPalette(colours);
    window.setAutoFillBackground(true);
    window.setFont(halo::qt::MakePixelFont(
        {halo::qt::ArialNarrowFaces(), layout::kFontPixelHeight, true, false, QFont::Condensed}));
    CreateControls();

    // The timer is made stopped and only SetSendTimer starts it; the tick checks app_ because
    // Create runs before Attach.
    sendTimer_ = new QTimer(&window);
    sendTimer_->setTimerType(Qt::PreciseTimer);
    sendTimer_->setInterval(kSendIntervalMs);
    QObject::connect(sendTimer_, &QTimer::timeout, &window, [this] {
        if (app_ != nullptr) {
            app_->SendCycle();
        }
    });
}

void TintcheckWindow::CreateControls() {
    MainWidget& window = *widget_;
    const QFont font = window.font();

    // The tab order follows creation: the red slider first.
    for (int i = 0; i < 3; ++i) {
        const layout::Box& box = layout::kTrackBars[i];
        trackBars_[i] = new TrackBar({.parent = &window,
                                      .left = box.left,
                                      .top = box.top,
                                      .width = box.width,
                                      .height = box.height,
                                      .minimum = layout::kTrackBarMinimum,
                                      .maximum = layout::kTrackBarMaximum,
                                      .tickFrequency = layout::kTrackBarTickFrequency,
                                      .lineSize = layout::kLineSize[i],
                                      .pageSize = layout::kPageSize[i],
                                      .position = 0});
    }
    // Only the red slider has a change handler; the others go out with the next tick.
    QObject::connect(trackBars_[0], &QSlider::valueChanged, trackBars_[0], [this](int position) {
        // The comparison keeps a second signal for the same value from calling RedSliderMoved
        // again; before Attach nothing is recorded, so the first move after it still counts.
        if (position != lastRedPosition_ && app_ != nullptr) {
            lastRedPosition_ = position;
            app_->RedSliderMoved();
        }
    });
    swatch_ = new ColourLabel({.parent = &window,
                               .left = layout::kSwatch.left,
                               .top = layout::kSwatch.top,
                               .width = layout::kSwatch.width,
                               .height = layout::kSwatch.height,
                               .font = font,
                               .background = SwatchColour(swatchColour_)});
    for (int i = 0; i < 3; ++i) {
        const layout::Box& box = layout::kNumbers[i];
        numbers_[i] = new ColourLabel({.parent = &window,
                                       .text = QStringLiteral("0"),
                                       .left = box.left,
                                       .top = box.top,
                                       .width = box.width,
                                       .height = box.height,
                                       .font = font,
                                       .background = ToQColor(layout::kNumberColours[i]),
                                       .textColour = Qt::black,
                                       .centred = true});
    }
    trackBars_[0]->setFocus();
}

void TintcheckWindow::Show() {
    widget_->show();
}

void TintcheckWindow::Destroy() {
    if (!widget_) {
        return;
    }
    // The timer stops before the widget tree goes, so no tick reaches SendCycle during teardown;
    // the pointers are cleared because the reset freed the children they name.
    sendTimer_->stop();
    widget_.reset();
    sendTimer_ = nullptr;
    swatch_ = nullptr;
    numbers_.fill(nullptr);
    trackBars_.fill(nullptr);
}

void TintcheckWindow::OnClosed() {
    // The flag tells main the window closed; the timer stops at once so no send follows the close.
    closeRequested_ = true;
    sendTimer_->stop();
    QCoreApplication::exit(0);
}

void TintcheckWindow::ShowError(std::string_view caption, std::string_view text) {
    dialogs_.ShowError(caption, text);
}

int TintcheckWindow::SliderPosition(ColourBar bar) {
    // The bar's value indexes the sliders in creation order, red first; callable only between
    // Create and Destroy.
    return trackBars_[static_cast<int>(bar)]->value();
}

void TintcheckWindow::SetSwatchColour(std::uint32_t colour) {
    // swatchColour_ starts at 0, the colour the swatch is made with, so an unchanged colour
    // neither repaints nor traces.
    if (colour == swatchColour_) {
        return;
    }
    swatchColour_ = colour;
    swatch_->SetBackground(SwatchColour(colour));
    halo::TraceSwatch(colour);
}

void TintcheckWindow::SetLabelText(NumberLabel label, std::string_view text) {
    NumberText& shown = numberTexts_[static_cast<int>(label)];
    // The cache starts as "0", the labels' first text; it keeps at most 16 characters, while the
    // label gets the whole text.
    if (std::string_view(shown.text.data(), shown.length) == text) {
        return;
    }
    shown.length = std::min(text.size(), shown.text.size());
    std::copy_n(text.data(), shown.length, shown.text.data());
    numbers_[static_cast<int>(label)]->setText(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void TintcheckWindow::SetSendTimer(bool enabled) {
    if (enabled) {
        sendTimer_->start();
    } else {
        sendTimer_->stop();
    }
}

void TintcheckWindow::CloseMainWindow() {
    // Closing the window ends the program once the running handler has returned.
    halo::TraceCloseRequested();
    closeRequested_ = true;
    // Queued, so the close runs from the event loop after the calling handler; the flag set first
    // also keeps main from entering exec when this happens before the loop starts.
    QMetaObject::invokeMethod(
        widget_.get(), [this] { widget_->close(); }, Qt::QueuedConnection);
}

}  // namespace tintcheck::qt
