// The zone editor window's widgets: the panel with the fields, the LED tests, the buttons and the
// lines, the shortcuts, and what follows any change (the fields, the lines, the title, the
// picture).

#include "platform/linux/halozones/zone_editor_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <functional>
#include <string>

#include "common/trace_log.h"
#include "platform/linux/ui/shown_text.h"

namespace halozones::qt {

namespace {

// The panel's least width; it grows only for its buttons or for very long text.
constexpr int kPanelWidth = 560;
constexpr int kPanelMargin = 20;  // the least room between the panel and the screen's edge

QString Shown(const std::string& text) {
    return halo::qt::TranslateShownText(text);
}

// A caption in the user's language with the editor's shortcut for it: "Save (Ctrl+S)".
QString WithKeys(const char* caption, Command command) {
    // The caption is translated here from a literal marked with QT_TRANSLATE_NOOP; a command
    // without a shortcut gets the caption alone.
    const QString shown = QCoreApplication::translate("ZoneEditor", caption);
    const std::string keys = ShortcutText(command);
    return keys.empty() ? shown : shown + QStringLiteral(" (%1)").arg(QString::fromStdString(keys));
}

}  // namespace

ZoneEditorWindow::ZoneEditorWindow(EditorController& editor, ScreenPicture& picture)
    : editor_(editor), picture_(picture) {
    // Strong focus lets the window itself take the keys; mouse tracking delivers moves without a
    // button held, which drive the cursor shape.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    BuildPanel();
    AddShortcuts();
    // Every tick the editor updates its state, the window redraws only when the revision changed,
    // and the lines are rebuilt anyway because the disk check changes no revision.
    tick_.setInterval(EditorController::kTickMs);
    QObject::connect(&tick_, &QTimer::timeout, this, [this] {
        editor_.Tick();
        Refresh();
        ShowLines();  // the disk check may have a new line
    });
    tick_.start();
    // The first picture is taken before the first refresh so that the document has a screen size
    // and the zones can be scaled.
    TakePicture();
    Refresh(true);
}

void ZoneEditorWindow::BuildPanel() {
    panel_ = new QFrame(this);
    panel_->setFrameShape(QFrame::StyledPanel);
    panel_->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(panel_);
    zoneLabel_ = new QLabel(panel_);
    zoneLabel_->setWordWrap(true);
    layout->addWidget(zoneLabel_);
    auto* numbers = new QHBoxLayout;
    const char* const names[] = {"X", "Y", "W", "H"};
    // The field names, fields_ and kZoneFields share one index order, so field i edits the value
    // kZoneFields[i].
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        numbers->addWidget(new QLabel(QString::fromLatin1(names[i]), panel_));
        fields_[i] = new QSpinBox(panel_);
        // The fields hold percentages from 0 to kFullPercent.
        fields_[i]->setRange(0, kFullPercent);
        fields_[i]->setSuffix(QStringLiteral(" %"));
        fields_[i]->setKeyboardTracking(false);      // a typed number counts once it is complete
        fields_[i]->setFocusPolicy(Qt::ClickFocus);  // the keys stay with the zones until then
        numbers->addWidget(fields_[i]);
        QObject::connect(fields_[i], &QSpinBox::valueChanged, this, [this, i](int value) {
            // Refresh sets the values itself with refreshing_ raised; without this guard each set
            // value would be fed back to the editor as typed.
            if (!refreshing_) {
                editor_.FieldTyped(kZoneFields[i], value);
                Refresh(true);  // a value cut to fit shows as it was taken
            }
        });
        // Enter gives the keys back to the zones: the arrows move the zone again.
        QObject::connect(fields_[i], &QSpinBox::editingFinished, this, [this, i] {
            // editingFinished also fires when the focus leaves, so the window takes the focus only
            // if the field still has it.
            if (fields_[i]->hasFocus()) {
                setFocus();
            }
        });
    }
    layout->addLayout(numbers);
    auto* tests = new QHBoxLayout;
    lightZone_ = new QCheckBox(
        WithKeys(QT_TRANSLATE_NOOP("ZoneEditor", "Light the selected zone"), Command::LightZone),
        panel_);
    liveColours_ = new QCheckBox(
        WithKeys(QT_TRANSLATE_NOOP("ZoneEditor", "Show live colours"), Command::LiveColours),
        panel_);
    // The check boxes never take the focus, so the zones keep the keys.
    lightZone_->setFocusPolicy(Qt::NoFocus);
    liveColours_->setFocusPolicy(Qt::NoFocus);
    tests->addWidget(lightZone_);
    tests->addWidget(liveColours_);
    layout->addLayout(tests);
    // clicked fires only on user action, not on setChecked, so Refresh can mirror the LED mode
    // without rerunning the command.
    QObject::connect(lightZone_, &QCheckBox::clicked, this,
                     [this] { RunCommand(Command::LightZone); });
    QObject::connect(liveColours_, &QCheckBox::clicked, this,
                     [this] { RunCommand(Command::LiveColours); });
    layout->addWidget(BuildButtons());
    status_ = new QLabel(panel_);
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText);
    layout->addWidget(status_);
}

QWidget* ZoneEditorWindow::BuildButtons() {
    auto* row = new QWidget(panel_);
    auto* buttons = new QGridLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto* layoutButton = new QPushButton(QCoreApplication::translate("ZoneEditor", "Layout"), row);
    layoutButton->setFocusPolicy(Qt::NoFocus);
    auto* menu = new QMenu(layoutButton);
    menu->addAction(WithKeys(QT_TRANSLATE_NOOP("ZoneEditor", "Common layout..."), Command::Layout),
                    this, [this] { ChooseLayout(); });
    menu->addAction(
        QCoreApplication::translate("ZoneEditor", "4 right, 4 left, 3 top, 3 bottom, 10 % deep"),
        this, [this] {
            // These menu items apply their layout directly, without the dialog and without
            // changing lastLayout_.
            editor_.ApplyLayout(CommonLayout{});
            Refresh(true);
        });
    menu->addAction(
        QCoreApplication::translate("ZoneEditor", "The same with a 20 % gap for the monitor stand"),
        this, [this] {
            editor_.ApplyLayout(CommonLayout{4, 4, 3, 3, 10, 20});
            Refresh(true);
        });
    layoutButton->setMenu(menu);
    const std::pair<QString, Command> actions[] = {
        {WithKeys(QT_TRANSLATE_NOOP("ZoneEditor", "Undo"), Command::Undo), Command::Undo},
        {WithKeys(QT_TRANSLATE_NOOP("ZoneEditor", "Redo"), Command::Redo), Command::Redo},
        {WithKeys(QT_TRANSLATE_NOOP("ZoneEditor", "Save"), Command::Save), Command::Save},
        {WithKeys(QT_TRANSLATE_NOOP("ZoneEditor", "Save as..."), Command::SaveAs), Command::SaveAs},
        {WithKeys(QT_TRANSLATE_NOOP("ZoneEditor", "Refresh picture"), Command::RefreshPicture),
         Command::RefreshPicture},
        {WithKeys(QT_TRANSLATE_NOOP("ZoneEditor", "Quit"), Command::Quit), Command::Quit},
    };
    // The grid has four columns; with Layout at column 0, the six buttons land at (0,1), (0,2),
    // (0,3), (1,0), (1,1) and (1,2).
    buttons->addWidget(layoutButton, 0, 0);
    int column = 1;
    for (const auto& [text, command] : actions) {
        auto* button = new QPushButton(text, row);
        button->setFocusPolicy(Qt::NoFocus);  // the keys stay with the zones
        QObject::connect(button, &QPushButton::clicked, this,
                         [this, command = command] { RunCommand(command); });
        buttons->addWidget(button, column / 4, column % 4);
        ++column;
    }
    return row;
}

void ZoneEditorWindow::AddShortcuts() {
    // The keys with Ctrl (and F5) work wherever the keyboard is, also in a field; the others
    // (arrows, Tab, Esc) reach the zones through keyPressEvent.
    const std::pair<QKeySequence, Command> shortcuts[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Z), Command::Undo},
        {QKeySequence(Qt::CTRL | Qt::Key_Y), Command::Redo},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), Command::Redo},
        {QKeySequence(Qt::CTRL | Qt::Key_S), Command::Save},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), Command::SaveAs},
        {QKeySequence(Qt::CTRL | Qt::Key_L), Command::Layout},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), Command::Quit},
        {QKeySequence(Qt::CTRL | Qt::Key_A), Command::SelectAll},
        {QKeySequence(Qt::Key_F5), Command::RefreshPicture},
        {QKeySequence(Qt::CTRL | Qt::Key_T), Command::LightZone},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), Command::LiveColours},
    };
    for (const auto& [keys, command] : shortcuts) {
        // Each action is added to the window with the default window shortcut context, so its keys
        // work while a child field has the focus.
        auto* shortcut = new QAction(this);
        shortcut->setShortcut(keys);
        QObject::connect(shortcut, &QAction::triggered, this,
                         [this, command = command] { RunCommand(command); });
        addAction(shortcut);
    }
}

void ZoneEditorWindow::RunCommand(Command command) {
    // The editor decides the step and the window carries it out; the forced refresh then shows the
    // outcome.
    Take(editor_.Run(command));
    Refresh(true);
}

void ZoneEditorWindow::Take(WindowStep step) {
    switch (step) {
        case WindowStep::None:
        case WindowStep::OpenMenu:  // the panel's buttons are the menu here
            break;
        case WindowStep::AskOverwrite:
            AskOverwrite();
            break;
        case WindowStep::AskSaveAsPath:
            SaveAs();
            break;
        case WindowStep::AskLayout:
            ChooseLayout();
            break;
        case WindowStep::RetakePicture:
            RefreshPicture();
            break;
        case WindowStep::Close:
            close();
            break;
    }
    // The save result is taken after the step, so a save finished inside the overwrite question or
    // Save as is reported here exactly once.
    switch (editor_.TakeSaveResult()) {
        case SaveResult::Wrote:
            AfterSave();
            break;
        case SaveResult::Failed:
            ShowSaveFailure();
            break;
        case SaveResult::None:
            break;
    }
}

void ZoneEditorWindow::Refresh(bool force) {
    editor_.Follow();
    const ZoneDocument& document = editor_.Document();
    // Follow runs on every call; everything after it is skipped when nothing changed and no
    // refresh was forced.
    if (document.Revision() == shownRevision_ && !force) {
        return;
    }
    shownRevision_ = document.Revision();
    refreshing_ = true;
    const std::optional<std::size_t> current = document.Current();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        fields_[i]->setEnabled(current.has_value());
        // A field the user is typing in is left alone so the half-typed value is not overwritten.
        if (!fields_[i]->hasFocus()) {  // the user may be typing there
            // With no current zone the fields are disabled and show 0.
            fields_[i]->setValue(current ? FieldValue(document.Zones()[*current], kZoneFields[i])
                                         : 0);
        }
    }
    lightZone_->setChecked(editor_.Mode() == LedMode::LightSelected);
    liveColours_->setChecked(editor_.Mode() == LedMode::LiveColours);
    refreshing_ = false;
    setWindowTitle(Shown(editor_.Title()));
    ShowLines();
    update();
}

void ZoneEditorWindow::ShowLines() {
    zoneLabel_->setText(Shown(editor_.ZoneLine()));
    std::string lines;
    // The lines are joined in this fixed order, one per line, and empty ones are skipped.
    for (const std::string& line :
         {editor_.OffScreenLine(), editor_.LedLine(), editor_.FileLine(), editor_.Message(),
          restartLine_, EditorController::KeyHints()}) {
        if (!line.empty()) {
            lines += (lines.empty() ? "" : "\n") + line;
        }
    }
    const QString shown = Shown(lines);
    // The label is updated, traced and the panel refitted only when the text changed, so an
    // unchanged tick does no layout work.
    if (shown != status_->text()) {
        status_->setText(shown);
        halo::TraceLine({"zones status ", lines});
        FitPanel();
        // Whether every line shows whole (the screenshot script checks it).
        const bool fits = status_->height() >= status_->heightForWidth(status_->width()) &&
                          status_->geometry().bottom() <= panel_->contentsRect().bottom();
        halo::TraceLine({"zones panel ", std::to_string(panel_->width()), "x",
                         std::to_string(panel_->height()), fits ? " lines fit" : " lines cut"});
    }
}

void ZoneEditorWindow::FitPanel() {
    // As wide as needed for the buttons, wider on a wide screen for long lines (a long path),
    // never wider than the window; then as tall as the wrapped lines need.
    const int room = std::max(kPanelWidth, width() - 2 * kPanelMargin);
    int panelWidth = std::max(kPanelWidth, panel_->layout()->minimumSize().width());
    if (status_->text().size() > 400) {
        // Text over 400 characters widens the panel to one and a half times the base width, capped
        // by the room; e.g. min(1880, 840) gives 840.
        panelWidth = std::max(panelWidth, std::min(room, kPanelWidth * 3 / 2));
    }
    // The width is then capped by the room, which itself is never less than kPanelWidth.
    panelWidth = std::min(panelWidth, std::max(room, kPanelWidth));
    panel_->setFixedWidth(panelWidth);
    QLayout* layout = panel_->layout();
    layout->activate();
    // With word-wrapped lines the layout's height depends on its width, so it is asked for the
    // height at the fixed width.
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(panelWidth)
                                                   : layout->totalSizeHint().height();
    panel_->setFixedHeight(std::max(height, layout->totalMinimumSize().height()));
    // The panel is centred in the window both ways.
    panel_->move((width() - panel_->width()) / 2, (this->height() - panel_->height()) / 2);
}

void ZoneEditorWindow::resizeEvent(QResizeEvent*) {
    FitPanel();
}

void ZoneEditorWindow::TakePicture() {
    picture_.Take();
    ZoneDocument& document = editor_.Document();
    // The screen size is taken from the source only while the document has none, so a size already
    // set is kept.
    if (document.Screen().width == 0) {
        document.SetScreen(picture_.Size());
    }
    // The editor is told even when Take failed: it then gets the previous picture's pixels, or an
    // empty block if there never was one.
    editor_.PictureChanged(picture_.Pixels());
}

void ZoneEditorWindow::RefreshPicture() {
    // The window covers the monitor: it steps aside while the picture is taken.
    hide();
    QTimer::singleShot(300, this, [this] {
        TakePicture();
        showFullScreen();
        Refresh(true);
    });
}

QPoint ZoneEditorWindow::ToScreen(const QPointF& point) const {
    const ScreenSize screen = editor_.Document().Screen();
    // Window pixels are scaled to screen pixels; e.g. a 3840-wide screen in a 1920-wide window
    // gives 2, so x 100.6 becomes 201 after truncation.
    const double sx = width() > 0 ? screen.width / static_cast<double>(width()) : 1.0;
    const double sy = height() > 0 ? screen.height / static_cast<double>(height()) : 1.0;
    return {static_cast<int>(point.x() * sx), static_cast<int>(point.y() * sy)};
}

}  // namespace halozones::qt
