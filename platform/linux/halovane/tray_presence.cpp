/*
 * Shows the program's icon in the notification area while the core wants it and a tray exists, and
 * gives the icon its menu. Create builds the icon, the menu and a two-second timer as children of
 * the window. Each timer tick and each SetWanted call runs Update, which compares wanted_, shown_
 * and whether a tray is there, then shows or hides the icon and traces the change. Clicks and menu
 * choices go to the Handlers the window passed in. The "Start at login" check follows the
 * autostart entry on disk.
 */
#include "platform/linux/halovane/tray_presence.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSignalBlocker>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <utility>

#include "common/trace_events.h"
#include "platform/linux/system/autostart_entry.h"
#include "platform/linux/ui/program_start.h"

namespace halovane::qt {

namespace {

// How often the program looks whether a notification area has appeared or gone.
constexpr int kTrayPollMs = 2000;

}  // namespace

void TrayPresence::Create(QWidget& window, Handlers handlers) {
    handlers_ = std::move(handlers);
    icon_ = new QSystemTrayIcon(halo::qt::ProgramIcon(), &window);
    // The window is the connection's context, so the lambda stops being called once the window is
    // gone; only a single left click (Trigger) counts.
    QObject::connect(icon_, &QSystemTrayIcon::activated, &window,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         // A left click; there is no double-click handler.
                         if (reason == QSystemTrayIcon::Trigger) {
                             handlers_.clicked();
                         }
                     });
    CreateMenu(window);
    icon_->setContextMenu(menu_);
    // The timer is what brings the icon back: when a tray appears after a failed show, the next
    // tick (at most kTrayPollMs later) shows it.
    poll_ = new QTimer(&window);
    poll_->setInterval(kTrayPollMs);
    QObject::connect(poll_, &QTimer::timeout, &window, [this] { Update(); });
    poll_->start();
}

void TrayPresence::Destroy() {
    // poll_ is set only by Create, so Destroy before Create, or a second Destroy, does nothing.
    if (poll_ == nullptr) {
        return;
    }
    poll_->stop();
    if (shown_) {
        icon_->hide();
        shown_ = false;
        halo::TraceTrayRemoved();
    }
    // The pointers are cleared, not deleted, because their objects belong to the window; the null
    // icon_ makes Update and SetToolTip return early, and the null action stops OnStartAtLogin's
    // refresh.
    poll_ = nullptr;
    icon_ = nullptr;
    menu_ = nullptr;
    startAtLogin_ = nullptr;
    shareAgain_ = nullptr;
}

void TrayPresence::CreateMenu(QWidget& window) {
    menu_ = new QMenu(&window);
    // "Show" does what a click on the icon does.
    QObject::connect(menu_->addAction(QCoreApplication::translate("HalovaneWindow", "Show")),
                     &QAction::triggered, menu_, [this] { handlers_.clicked(); });
    startAtLogin_ =
        menu_->addAction(QCoreApplication::translate("HalovaneWindow", "Start at login"));
    startAtLogin_->setCheckable(true);
    QObject::connect(startAtLogin_, &QAction::triggered, menu_,
                     [this](bool checked) { OnStartAtLogin(checked); });
    shareAgain_ =
        menu_->addAction(QCoreApplication::translate("HalovaneWindow", "Share the screen again"));
    // Hidden at first; the menu's aboutToShow handler makes it visible only while canShareAgain()
    // returns true.
    shareAgain_->setVisible(false);
    QObject::connect(shareAgain_, &QAction::triggered, menu_, [this] { handlers_.shareAgain(); });
    menu_->addSeparator();
    // "Quit" ends the program as the "x" label does: the shutdown sequence with its sound.
    QObject::connect(menu_->addAction(QCoreApplication::translate("HalovaneWindow", "Quit")),
                     &QAction::triggered, menu_, [this] { handlers_.quit(); });
    // The entry may have been made or removed outside the program meanwhile.
    QObject::connect(menu_, &QMenu::aboutToShow, menu_, [this] {
        RefreshStartAtLogin();
        shareAgain_->setVisible(handlers_.canShareAgain());
    });
    // Sets the first check state from disk before the menu is ever opened.
    RefreshStartAtLogin();
}

void TrayPresence::RefreshStartAtLogin() {
    // Blocks the action's signals while the program sets the check itself.
    const QSignalBlocker quiet(startAtLogin_);
    startAtLogin_->setChecked(
        halo::linux_layer::AutostartEnabled(halo::linux_layer::CurrentAutostartEntryPath()));
}

void TrayPresence::OnStartAtLogin(bool wanted) {
    const std::string entry = halo::linux_layer::CurrentAutostartEntryPath();
    // The entry starts this very program file, by its absolute path, with the options it was
    // started with.
    const std::string error =
        wanted ? halo::linux_layer::EnableAutostart(
                     entry, QCoreApplication::applicationFilePath().toStdString(), startArguments_)
               : halo::linux_layer::DisableAutostart(entry);
    // On failure the box goes through the window, and the refresh below puts the check back to the
    // state on disk.
    if (!error.empty()) {
        handlers_.showError(error);
    }
    // The menu shows what is on disk, also after a failure.
    if (startAtLogin_ != nullptr) {
        RefreshStartAtLogin();
    }
}

bool TrayPresence::Available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayPresence::SetWanted(bool wanted) {
    wanted_ = wanted;
    // A fresh wish clears the flag, so a missing tray is traced again, once.
    if (wanted) {
        missingReported_ = false;
    }
    Update();
}

void TrayPresence::SetToolTip(std::string_view text) {
    halo::TraceTrayTip(text);
    if (icon_ != nullptr) {
        icon_->setToolTip(
            text.empty() ? QStringLiteral("Halovane")
                         : QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
}

void TrayPresence::Update() {
    if (icon_ == nullptr) {
        return;
    }
    const bool available = Available();
    // Removal the core asked for is traced as a removal; a tray that vanished under a wanted icon
    // is traced as lost and reported to the window.
    if (shown_ && !wanted_) {
        icon_->hide();
        shown_ = false;
        halo::TraceTrayRemoved();
    } else if (shown_ && !available) {
        icon_->hide();
        shown_ = false;
        halo::TraceTrayLost();
        handlers_.trayLost();
    }
    // Traced example: the icon is shown and wanted when the tray goes away. The branch above hides
    // it and calls trayLost. Here no tray is available, so TraceTrayAdd(false) is traced and
    // missingReported_ is set. Later ticks stay silent until the tray returns; then the icon is
    // shown and TraceTrayAdd(true) is traced.
    if (wanted_ && !shown_) {
        if (available) {
            icon_->show();
            shown_ = true;
            missingReported_ = false;
            halo::TraceTrayAdd(true);
        } else if (!missingReported_) {
            missingReported_ = true;
            halo::TraceTrayAdd(false);
        }
    }
}

}  // namespace halovane::qt
