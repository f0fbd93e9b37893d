#include "platform/linux/halozones/zone_editor_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <unistd.h>

#include <functional>

#include "common/trace_events.h"
#include "halovane/halovane_app.h"
#include "halozones/zone_settings.h"
#include "platform/linux/halozones/layout_dialog.h"
#include "platform/linux/system/running_halovane.h"
#include "platform/linux/ui/qt_dialogs.h"
#include "platform/linux/ui/shown_text.h"

namespace halozones::qt {

namespace {

constexpr int kLiveFrameMs = 100;
constexpr int kZoneFillAlpha = 150;

QString Stem(std::size_t zone) {
    const std::string_view stem = halo::ZoneTable[zone].Stem;
    return QString::fromLatin1(stem.data(), static_cast<qsizetype>(stem.size()));
}

QString Shown(const std::string& text) {
    return halo::qt::TranslateShownText(text);
}

Qt::CursorShape CursorFor(ZonePart part) {
    switch (part) {
        case ZonePart::Left:
        case ZonePart::Right:
            return Qt::SizeHorCursor;
        case ZonePart::Top:
        case ZonePart::Bottom:
            return Qt::SizeVerCursor;
        case ZonePart::TopLeft:
        case ZonePart::BottomRight:
            return Qt::SizeFDiagCursor;
        case ZonePart::TopRight:
        case ZonePart::BottomLeft:
            return Qt::SizeBDiagCursor;
        case ZonePart::Body:
            return Qt::SizeAllCursor;
        case ZonePart::None:
            break;
    }
    return Qt::ArrowCursor;
}

}  // namespace

ZoneEditorWindow::ZoneEditorWindow(ZoneDocument& document, ScreenPicture& picture, LedLink& led)
    : document_(document), picture_(picture), led_(led) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    BuildPanel();
    AddShortcuts();
    liveTimer_.setInterval(kLiveFrameMs);
    QObject::connect(&liveTimer_, &QTimer::timeout, this, [this] { SendLedFrame(); });
    TakePicture();
    Refresh();
}

void ZoneEditorWindow::BuildPanel() {
    panel_ = new QFrame(this);
    panel_->setFrameShape(QFrame::StyledPanel);
    panel_->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(panel_);
    zoneLabel_ = new QLabel(panel_);
    layout->addWidget(zoneLabel_);
    auto* numbers = new QHBoxLayout;
    const char* const names[] = {"X", "Y", "W", "H"};
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        numbers->addWidget(new QLabel(QString::fromLatin1(names[i]), panel_));
        fields_[i] = new QSpinBox(panel_);
        fields_[i]->setRange(0, kFullPercent);
        fields_[i]->setSuffix(QStringLiteral(" %"));
        fields_[i]->setKeyboardTracking(false);      // a typed number counts once it is complete
        fields_[i]->setFocusPolicy(Qt::ClickFocus);  // the keys stay with the zones until then
        numbers->addWidget(fields_[i]);
        QObject::connect(fields_[i], &QSpinBox::valueChanged, this, [this, i](int value) {
            if (!refreshing_) {
                document_.SetCurrentValue(kZoneFields[i], value);
                shownRevision_ = kNotShown;  // a value cut to fit shows as it was taken
                Refresh();
            }
        });
    }
    layout->addLayout(numbers);
    auto* tests = new QHBoxLayout;
    lightZone_ = new QCheckBox(
        QCoreApplication::translate("ZoneEditor", "Light the selected zone (Ctrl+T)"), panel_);
    liveColours_ =
        new QCheckBox(QCoreApplication::translate("ZoneEditor", "Show live colours"), panel_);
    lightZone_->setFocusPolicy(Qt::NoFocus);
    liveColours_->setFocusPolicy(Qt::NoFocus);
    tests->addWidget(lightZone_);
    tests->addWidget(liveColours_);
    layout->addLayout(tests);
    QObject::connect(lightZone_, &QCheckBox::clicked, this,
                     [this](bool on) { SetLedTest(on, false); });
    QObject::connect(liveColours_, &QCheckBox::clicked, this,
                     [this](bool on) { SetLedTest(false, on); });
    layout->addWidget(BuildButtons());
    status_ = new QLabel(panel_);
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText);
    layout->addWidget(status_);
    panel_->setFixedWidth(560);
}

QWidget* ZoneEditorWindow::BuildButtons() {
    auto* row = new QWidget(panel_);
    auto* buttons = new QGridLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto* layoutButton = new QPushButton(QCoreApplication::translate("ZoneEditor", "Layout"), row);
    layoutButton->setFocusPolicy(Qt::NoFocus);
    auto* menu = new QMenu(layoutButton);
    menu->addAction(QCoreApplication::translate("ZoneEditor", "Common layout..."), this,
                    [this] { ChooseLayout(); });
    menu->addAction(
        QCoreApplication::translate("ZoneEditor", "4 right, 4 left, 3 top, 3 bottom, 10 % deep"),
        this, [this] { ApplyLayout(CommonLayout{}); });
    menu->addAction(
        QCoreApplication::translate("ZoneEditor", "The same with a 20 % gap for the monitor stand"),
        this, [this] {
            ApplyLayout(CommonLayout{4, 4, 3, 3, 10, 20});
        });
    layoutButton->setMenu(menu);
    const std::pair<QString, std::function<void()>> actions[] = {
        {QCoreApplication::translate("ZoneEditor", "Undo"),
         [this] {
             document_.Undo();
             Refresh();
         }},
        {QCoreApplication::translate("ZoneEditor", "Redo"),
         [this] {
             document_.Redo();
             Refresh();
         }},
        {QCoreApplication::translate("ZoneEditor", "Save"), [this] { Save(); }},
        {QCoreApplication::translate("ZoneEditor", "Save as..."), [this] { SaveAs(); }},
        {QCoreApplication::translate("ZoneEditor", "Refresh picture"),
         [this] { RefreshPicture(); }},
        {QCoreApplication::translate("ZoneEditor", "Quit"), [this] { close(); }},
    };
    buttons->addWidget(layoutButton, 0, 0);
    int column = 1;
    for (const auto& [text, action] : actions) {
        auto* button = new QPushButton(text, row);
        button->setFocusPolicy(Qt::NoFocus);  // the keys stay with the zones
        QObject::connect(button, &QPushButton::clicked, this, action);
        buttons->addWidget(button, column / 4, column % 4);
        ++column;
    }
    return row;
}

void ZoneEditorWindow::AddShortcuts() {
    const std::pair<QKeySequence, std::function<void()>> shortcuts[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Z),
         [this] {
             document_.Undo();
             Refresh();
         }},
        {QKeySequence(Qt::CTRL | Qt::Key_Y),
         [this] {
             document_.Redo();
             Refresh();
         }},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
         [this] {
             document_.Redo();
             Refresh();
         }},
        {QKeySequence(Qt::CTRL | Qt::Key_S), [this] { Save(); }},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { SaveAs(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_L), [this] { ChooseLayout(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); }},
        {QKeySequence(Qt::Key_F5), [this] { RefreshPicture(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_T),
         [this] { SetLedTest(!lightZone_->isChecked(), false); }},
    };
    for (const auto& [keys, action] : shortcuts) {
        auto* shortcut = new QAction(this);
        shortcut->setShortcut(keys);
        QObject::connect(shortcut, &QAction::triggered, this, action);
        addAction(shortcut);
    }
}

void ZoneEditorWindow::ReportOpenState() {
    setFocus();  // the arrow keys and Tab work on the zones from the start
    const QString path = QString::fromStdString(document_.Path());
    switch (document_.State()) {
        case OpenState::Refused:
            // The very box Halovane shows when it starts on this file.
            SetStatus(QCoreApplication::translate(
                          "ZoneEditor",
                          "Halovane refuses this config.txt: %1 Correct the file and start the "
                          "editor again; nothing can be saved.")
                          .arg(Shown(document_.OpenError())));
            halo::qt::QtDialogs().ShowError(halovane::kApplicationTitle, document_.OpenError());
            break;
        case OpenState::Unreadable: {
            const QString text =
                QCoreApplication::translate("ZoneEditor",
                                            "Cannot read %1: %2. The zones shown are the defaults; "
                                            "Save as writes them to another file.")
                    .arg(path, Shown(document_.OpenError() + "."));
            SetStatus(text);
            halo::TraceBoxShown("halovane-zones", text.toStdString());
            QMessageBox::warning(this, QCoreApplication::translate("ZoneEditor", "Zone editor"),
                                 text);
            break;
        }
        case OpenState::Ok:
            if (access(document_.Path().c_str(), W_OK) != 0) {
                SetStatus(QCoreApplication::translate(
                              "ZoneEditor", "%1 is read-only: Save cannot write it; use Save as.")
                              .arg(path));
            } else {
                SetStatus(QCoreApplication::translate("ZoneEditor", "Editing %1.").arg(path));
            }
            break;
    }
}

void ZoneEditorWindow::SetStatus(const QString& text) {
    status_->setText(text);
}

void ZoneEditorWindow::Refresh() {
    if (document_.Revision() == shownRevision_) {
        return;
    }
    shownRevision_ = document_.Revision();
    refreshing_ = true;
    const std::optional<std::size_t> current = document_.Current();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        fields_[i]->setEnabled(current.has_value());
        fields_[i]->setValue(current ? FieldValue(document_.Zones()[*current], kZoneFields[i]) : 0);
    }
    refreshing_ = false;
    if (current) {
        zoneLabel_->setText(
            QCoreApplication::translate("ZoneEditor", "Zone %1, place %2 of 14 in the frame")
                .arg(Stem(*current))
                .arg(*current + 1));
    } else {
        zoneLabel_->setText(QCoreApplication::translate(
            "ZoneEditor", "No zone selected: click one, or press Tab."));
    }
    setWindowTitle(QCoreApplication::translate("ZoneEditor", "Halovane zones - %1%2")
                       .arg(QString::fromStdString(document_.Path()),
                            document_.Dirty() ? QStringLiteral(" *") : QString()));
    if (lightZone_->isChecked()) {
        SendLedFrame();
    }
    update();
}

QRectF ZoneEditorWindow::ToWidget(const PixelRect& rect) const {
    const ScreenSize screen = document_.Screen();
    const double sx = screen.width > 0 ? width() / static_cast<double>(screen.width) : 1.0;
    const double sy = screen.height > 0 ? height() / static_cast<double>(screen.height) : 1.0;
    return {rect.X * sx, rect.Y * sy, rect.W * sx, rect.H * sy};
}

QPoint ZoneEditorWindow::ToScreen(const QPointF& point) const {
    const ScreenSize screen = document_.Screen();
    const double sx = width() > 0 ? screen.width / static_cast<double>(width()) : 1.0;
    const double sy = height() > 0 ? screen.height / static_cast<double>(height()) : 1.0;
    return {static_cast<int>(point.x() * sx), static_cast<int>(point.y() * sy)};
}

void ZoneEditorWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (picture_.Image().isNull()) {
        painter.fillRect(rect(), QColor(32, 32, 32));
    } else {
        painter.drawImage(rect(), picture_.Image());
    }
    colours_ = picture_.Colours(document_.Zones(), document_.Adjustments());
    for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
        PaintZone(painter, zone, colours_[zone]);
    }
    if (const std::optional<PixelRect> band = document_.Band()) {
        painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
        painter.setBrush(QColor(255, 255, 255, 40));
        painter.drawRect(ToWidget(*band));
    }
    if (!picture_.Problem().empty()) {
        const QString line =
            picture_.Image().isNull()
                ? QCoreApplication::translate("ZoneEditor", "No picture of the screen: %1")
                      .arg(Shown(picture_.Problem()))
                : QCoreApplication::translate("ZoneEditor", "Paused picture: %1")
                      .arg(Shown(picture_.Problem()));
        const QRect textBox(0, height() - 40, width(), 40);
        painter.fillRect(textBox, QColor(0, 0, 0, 200));
        painter.setPen(Qt::white);
        painter.drawText(textBox, Qt::AlignCenter, line);
    }
}

void ZoneEditorWindow::PaintZone(QPainter& painter, std::size_t zone,
                                 const std::array<std::uint8_t, 3>& rgb) {
    const QRectF area = ToWidget(ZonePixels(document_.Zones()[zone], document_.Screen()));
    const bool sent = ZoneIsSent(document_.Channels(), zone);
    const bool selected = document_.IsSelected(zone);
    painter.setBrush(sent ? QColor(rgb[0], rgb[1], rgb[2], kZoneFillAlpha)
                          : QColor(60, 60, 60, 90));
    painter.setPen(Qt::NoPen);
    painter.drawRect(area);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 3));
    painter.drawRect(area);
    const QColor outline = selected ? QColor(255, 210, 0) : sent ? Qt::white : Qt::gray;
    painter.setPen(QPen(outline, selected ? 3 : 1, sent ? Qt::SolidLine : Qt::DashLine));
    painter.drawRect(area);
    QString label = QStringLiteral("%1 %2").arg(Stem(zone)).arg(zone + 1);
    if (!sent) {
        label += QStringLiteral(" - ") + QCoreApplication::translate("ZoneEditor", "not sent");
    }
    const QRectF textArea = painter.fontMetrics().boundingRect(label).adjusted(-3, -1, 3, 1);
    const QRectF labelBox(area.topLeft() + QPointF(4, 4), textArea.size());
    painter.fillRect(labelBox, QColor(0, 0, 0, 170));
    painter.setPen(sent ? Qt::white : Qt::lightGray);
    painter.drawText(labelBox, Qt::AlignCenter, label);
}

bool ZoneEditorWindow::event(QEvent* event) {
    // Tab walks the zones in frame order while the zones have the keys.
    if (event->type() == QEvent::KeyPress && hasFocus()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            document_.SelectNext(key->key() == Qt::Key_Backtab);
            Refresh();
            return true;
        }
    }
    return QWidget::event(event);
}

void ZoneEditorWindow::mousePressEvent(QMouseEvent* event) {
    setFocus();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint at = ToScreen(event->position());
    document_.PointerPressed(at.x(), at.y(), (event->modifiers() & Qt::ControlModifier) != 0);
    Refresh();
}

void ZoneEditorWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = ToScreen(event->position());
    if ((event->buttons() & Qt::LeftButton) != 0) {
        document_.PointerMoved(at.x(), at.y());
        Refresh();
    } else {
        UpdateCursor(at);
    }
}

void ZoneEditorWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint at = ToScreen(event->position());
    document_.PointerReleased(at.x(), at.y());
    Refresh();
}

void ZoneEditorWindow::UpdateCursor(const QPoint& screenPoint) {
    setCursor(CursorFor(document_.PartAt(screenPoint.x(), screenPoint.y())));
}

void ZoneEditorWindow::keyPressEvent(QKeyEvent* event) {
    int dx = 0;
    int dy = 0;
    switch (event->key()) {
        case Qt::Key_Left:
            dx = -1;
            break;
        case Qt::Key_Right:
            dx = 1;
            break;
        case Qt::Key_Up:
            dy = -1;
            break;
        case Qt::Key_Down:
            dy = 1;
            break;
        case Qt::Key_Escape:
            document_.Dragging() ? document_.CancelPointer() : document_.ClearSelection();
            Refresh();
            return;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    if ((event->modifiers() & Qt::ShiftModifier) != 0) {
        document_.GrowSelection(dx, dy);
    } else {
        document_.MoveSelection(dx, dy);
    }
    Refresh();
}

void ZoneEditorWindow::resizeEvent(QResizeEvent*) {
    panel_->adjustSize();
    panel_->move((width() - panel_->width()) / 2, (height() - panel_->height()) / 2);
}

void ZoneEditorWindow::TakePicture() {
    picture_.Take();
    if (document_.Screen().width == 0) {
        document_.SetScreen(picture_.Size());
    }
}

void ZoneEditorWindow::RefreshPicture() {
    // The window covers the monitor: it steps aside while the picture is taken.
    hide();
    QTimer::singleShot(300, this, [this] {
        TakePicture();
        showFullScreen();
        update();
    });
}

void ZoneEditorWindow::ChooseLayout() {
    if (const std::optional<CommonLayout> layout = AskCommonLayout(this, lastLayout_)) {
        ApplyLayout(*layout);
    }
}

void ZoneEditorWindow::ApplyLayout(const CommonLayout& layout) {
    const std::optional<ZoneSet> zones = MakeCommonLayout(layout);
    if (!zones) {
        SetStatus(QCoreApplication::translate(
            "ZoneEditor", "That layout does not fit: every zone must be at least 1 % long."));
        return;
    }
    lastLayout_ = layout;
    document_.ApplyLayout(*zones);
    const int channels = ChannelsForZones(*zones);
    if (channels > document_.Channels()) {
        SetStatus(QCoreApplication::translate(
                      "ZoneEditor",
                      "The layout uses zones up to place %1; \"Channels\" is %2, so Halovane "
                      "sends only some of them. Set Channels = %3; to send them all.")
                      .arg(channels / 3)
                      .arg(document_.Channels())
                      .arg(channels));
    }
    Refresh();
}

bool ZoneEditorWindow::Save() {
    SaveOutcome outcome = document_.Save(false);
    if (outcome.status == SaveStatus::ChangedOnDisk) {
        halo::TraceBoxShown("halovane-zones", "changed on disk");
        const auto answer = QMessageBox::question(
            this, QCoreApplication::translate("ZoneEditor", "Zone editor"),
            QCoreApplication::translate(
                "ZoneEditor",
                "%1 has changed on disk since the editor read it. Write the zones shown here "
                "into it anyway? Its other changes are then lost.")
                .arg(QString::fromStdString(document_.Path())));
        if (answer != QMessageBox::Yes) {
            SetStatus(
                QCoreApplication::translate("ZoneEditor", "Not saved: the file changed on disk."));
            return false;
        }
        outcome = document_.Save(true);
    }
    return ReportSave(outcome);
}

bool ZoneEditorWindow::SaveAs() {
    const QString path = QFileDialog::getSaveFileName(
        this, QCoreApplication::translate("ZoneEditor", "Save the zones as"),
        QString::fromStdString(document_.Path()));
    if (path.isEmpty()) {
        return false;
    }
    return ReportSave(document_.SaveAs(path.toStdString()));
}

bool ZoneEditorWindow::ReportSave(const SaveOutcome& outcome) {
    const QString path = QString::fromStdString(document_.Path());
    QString problem;
    switch (outcome.status) {
        case SaveStatus::Saved:
            AfterSave(outcome.changedKeys);
            return true;
        case SaveStatus::ChangedOnDisk:
            return false;
        case SaveStatus::NotOpened:
            problem =
                QCoreApplication::translate(
                    "ZoneEditor", "%1 could not be read, so it is not written over. Use Save as.")
                    .arg(path);
            break;
        case SaveStatus::Refused:
            problem = QCoreApplication::translate(
                "ZoneEditor", "Halovane refuses this config.txt, so the editor does not write it.");
            break;
        case SaveStatus::NotReadBack:
            problem = QCoreApplication::translate(
                "ZoneEditor",
                "Nothing was saved: Halovane would not read the new values back from "
                "this file (it reads only its first 256 lines).");
            break;
        case SaveStatus::WriteFailed:
            problem = QCoreApplication::translate(
                          "ZoneEditor",
                          "Nothing was saved: %1 could not be written (%2). Use Save as to keep "
                          "the zones in another file.")
                          .arg(path, QString::fromStdString(outcome.write.reason));
            break;
    }
    SetStatus(problem);
    halo::TraceBoxShown("halovane-zones", problem.toStdString());
    QMessageBox::warning(this, QCoreApplication::translate("ZoneEditor", "Zone editor"), problem);
    Refresh();
    return false;
}

void ZoneEditorWindow::AfterSave(int changedKeys) {
    SetStatus(QCoreApplication::translate(
                  "ZoneEditor",
                  "Saved %1 (%2 values changed; the old file is kept as config.txt.bak). "
                  "Halovane reads config.txt when it starts: start it again to use the new "
                  "zones.")
                  .arg(QString::fromStdString(document_.Path()))
                  .arg(changedKeys));
    shownRevision_ = kNotShown;
    Refresh();
    OfferRestart();
}

void ZoneEditorWindow::OfferRestart() {
    const auto running =
        halo::linux_layer::FindRunningPrograms("halovane", halo::linux_layer::OwnDisplay());
    if (running.empty()) {
        return;
    }
    halo::TraceBoxShown("halovane-zones", "restart halovane?");
    const auto answer = QMessageBox::question(
        this, QCoreApplication::translate("ZoneEditor", "Zone editor"),
        QCoreApplication::translate(
            "ZoneEditor",
            "Halovane is running and reads config.txt only when it starts. Restart it now so "
            "that it uses the new zones?"));
    if (answer != QMessageBox::Yes) {
        return;
    }
    SetLedTest(false, false);  // Halovane needs the port
    int restarted = 0;
    for (const auto& program : running) {
        if (halo::linux_layer::EndProgram(program.pid, 5000) &&
            halo::linux_layer::StartProgramAgain(program)) {
            ++restarted;
        }
    }
    SetStatus(restarted == static_cast<int>(running.size())
                  ? QCoreApplication::translate("ZoneEditor",
                                                "Halovane was restarted with the new zones.")
                  : QCoreApplication::translate(
                        "ZoneEditor",
                        "Halovane could not be restarted; end it and start it again yourself."));
}

void ZoneEditorWindow::SetLedTest(bool lightZone, bool liveColours) {
    const bool wanted = lightZone || liveColours;
    liveTimer_.stop();
    if (wanted && !led_.Open()) {
        lightZone = liveColours = false;
        SetStatus(led_.Problem().empty()
                      ? QCoreApplication::translate("ZoneEditor",
                                                    "The LED controller could not be opened.")
                      : Shown(led_.Problem()));
    }
    lightZone_->setChecked(lightZone);
    liveColours_->setChecked(liveColours);
    if (!lightZone && !liveColours) {
        led_.Close();  // nothing more is sent
        return;
    }
    SendLedFrame();
    if (liveColours) {
        liveTimer_.start();
    }
}

void ZoneEditorWindow::SendLedFrame() {
    if (!led_.IsOpen()) {
        return;
    }
    std::array<std::uint8_t, kMaxFrameLength> frame{};
    std::size_t length = 0;
    if (liveColours_->isChecked()) {
        length =
            BuildColourFrame(document_.Channels(),
                             picture_.Colours(document_.Zones(), document_.Adjustments()), frame);
    } else {
        length = document_.TestFrame(frame);
    }
    if (!led_.Send(std::span<const std::uint8_t>(frame.data(), length))) {
        SetLedTest(false, false);
        SetStatus(Shown(led_.Problem()));
    }
}

void ZoneEditorWindow::closeEvent(QCloseEvent* event) {
    if (document_.Dirty()) {
        halo::TraceBoxShown("halovane-zones", "unsaved changes");
        const auto answer = QMessageBox::question(
            this, QCoreApplication::translate("ZoneEditor", "Zone editor"),
            QCoreApplication::translate("ZoneEditor",
                                        "The zones have changes that are not saved. Save them?"),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !Save())) {
            event->ignore();
            return;
        }
    }
    SetLedTest(false, false);
    event->accept();
}

}  // namespace halozones::qt
