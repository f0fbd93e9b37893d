/*
 * Asks the user for a common zone layout in a modal form. The form has spin boxes for the zone
 * count on each side, the depth and the bottom gap, and two combo boxes for the strip's starting
 * corner and direction. All fields start from `initial`. exec blocks until the user closes the
 * dialog; on OK the widget values are read back into a CommonLayout, otherwise the result is
 * nullopt. Every widget is a child of the dialog, which lives on the stack, so all of them are
 * deleted when the function returns.
 */
#include "platform/linux/halozones/layout_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>

namespace halozones::qt {

namespace {

// The range is set before the value, so QSpinBox clamps an initial value outside [low, high] to
// the nearer bound. A stored count above the limit is therefore offered at the limit.
QSpinBox* Spin(QWidget* parent, int low, int high, int value, const QString& suffix = {}) {
    auto* spin = new QSpinBox(parent);
    spin->setRange(low, high);
    spin->setValue(value);
    spin->setSuffix(suffix);
    return spin;
}

}  // namespace

std::optional<CommonLayout> AskCommonLayout(QWidget* parent, const CommonLayout& initial) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QCoreApplication::translate("ZoneEditor", "Common layout"));
    // Giving the dialog as parent makes this form the dialog's layout.
    auto* form = new QFormLayout(&dialog);
    auto* right = Spin(&dialog, 0, kMaxSideZones, initial.right);
    auto* left = Spin(&dialog, 0, kMaxSideZones, initial.left);
    auto* top = Spin(&dialog, 0, kMaxEdgeZones, initial.top);
    auto* bottom = Spin(&dialog, 0, kMaxEdgeZones, initial.bottom);
    // Depth starts at 1 % and the gap may reach 90 %; a gap of 0 means there is none.
    auto* depth = Spin(&dialog, 1, kMaxLayoutDepth, initial.depth, " %");
    auto* gap = Spin(&dialog, 0, 90, initial.bottomGap, " %");
    form->addRow(QCoreApplication::translate("ZoneEditor", "Zones on the right edge:"), right);
    form->addRow(QCoreApplication::translate("ZoneEditor", "Zones on the left edge:"), left);
    form->addRow(QCoreApplication::translate("ZoneEditor", "Zones along the top:"), top);
    form->addRow(QCoreApplication::translate("ZoneEditor", "Zones along the bottom:"), bottom);
    form->addRow(QCoreApplication::translate("ZoneEditor", "Depth:"), depth);
    form->addRow(
        QCoreApplication::translate("ZoneEditor", "Gap in the middle of the bottom (0: none):"),
        gap);
    auto* start = new QComboBox(&dialog);
    start->addItem(
        QCoreApplication::translate("ZoneEditor", "As in the sample config.txt (by side)"));
    start->addItem(QCoreApplication::translate("ZoneEditor", "Bottom right corner"));
    start->addItem(QCoreApplication::translate("ZoneEditor", "Top right corner"));
    start->addItem(QCoreApplication::translate("ZoneEditor", "Top left corner"));
    start->addItem(QCoreApplication::translate("ZoneEditor", "Bottom left corner"));
    // The item order above must follow StripStart's values, because the index and the enum are
    // cast into each other here and again when the result is read.
    start->setCurrentIndex(static_cast<int>(initial.start));
    auto* direction = new QComboBox(&dialog);
    direction->addItem(QCoreApplication::translate("ZoneEditor", "Clockwise"));
    direction->addItem(QCoreApplication::translate("ZoneEditor", "Counter-clockwise"));
    // Index 0 is clockwise and 1 is counter-clockwise; the same mapping is used when the result is
    // read.
    direction->setCurrentIndex(initial.clockwise ? 0 : 1);
    form->addRow(QCoreApplication::translate("ZoneEditor", "The strip (LED 1) starts at:"), start);
    form->addRow(QCoreApplication::translate("ZoneEditor", "And runs, seen on the screen:"),
                 direction);
    auto* note = new QLabel(
        QCoreApplication::translate("ZoneEditor",
                                    "By side, the zones keep the frame order of config.txt: right "
                                    "from the bottom up, left from the top down, top from the "
                                    "left, bottom from the right. From a corner, place 1 is the "
                                    "zone at that corner and the places follow the strip. Unused "
                                    "zones become 0 wide; \"Channels\" is set to send the "
                                    "layout's zones."),
        &dialog);
    note->setWordWrap(true);
    form->addRow(note);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Cancel, Escape or closing the window all reject the dialog, and the result is nullopt.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // The values go in by position, so this order (right, left, top, bottom, depth, gap) must
    // match CommonLayout's member order. The widgets are still alive here because the dialog has
    // not yet left scope.
    CommonLayout layout{right->value(),  left->value(),  top->value(),
                        bottom->value(), depth->value(), gap->value()};
    layout.start = static_cast<StripStart>(start->currentIndex());
    layout.clockwise = direction->currentIndex() == 0;
    return layout;
}

}  // namespace halozones::qt
