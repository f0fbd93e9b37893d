#include "platform/linux/halozones/layout_dialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>

namespace halozones::qt {

namespace {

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
    auto* form = new QFormLayout(&dialog);
    auto* right = Spin(&dialog, 0, kMaxSideZones, initial.right);
    auto* left = Spin(&dialog, 0, kMaxSideZones, initial.left);
    auto* top = Spin(&dialog, 0, kMaxEdgeZones, initial.top);
    auto* bottom = Spin(&dialog, 0, kMaxEdgeZones, initial.bottom);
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
    auto* note = new QLabel(
        QCoreApplication::translate("ZoneEditor",
                                    "The zones keep the frame order of config.txt: right from the "
                                    "bottom up, left from the top down, top from the left, bottom "
                                    "from the right. Unused zones become 0 wide."),
        &dialog);
    note->setWordWrap(true);
    form->addRow(note);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return CommonLayout{right->value(),  left->value(),  top->value(),
                        bottom->value(), depth->value(), gap->value()};
}

}  // namespace halozones::qt
