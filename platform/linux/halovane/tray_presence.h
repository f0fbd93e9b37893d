#pragma once
// Halovane's presence in the notification area: the icon, which the core wants shown or not and
// which is shown while a tray is there (looked for every few seconds, so that it comes back when
// a tray appears again), and its menu: "Show", "Start at login" (the autostart entry) and "Quit".
// Each change is traced.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace halovane::qt {

class TrayPresence {
  public:
    // What the icon and its menu ask of the window.
    struct Handlers {
        std::function<void()> clicked;  // a left click on the icon, or "Show"
        std::function<void()> quit;     // "Quit"
        // The tray went away while the icon was shown.
        std::function<void()> trayLost;
        std::function<void(std::string_view text)> showError;
        // "Share the screen again", offered only while canShareAgain() says so (the desktop
        // stopped sharing the screen).
        std::function<bool()> canShareAgain;
        std::function<void()> shareAgain;
    };

    // Makes the icon, its menu and the poll, as children of `window`; nothing is shown yet.
    void Create(QWidget& window, Handlers handlers);
    // Removes the icon (traced when it was shown) and stops the poll; the widgets go with the
    // window.
    void Destroy();

    // Whether the core wants the icon; shown at once when a tray is there.
    void SetWanted(bool wanted);
    bool Shown() const { return shown_; }
    // Whether the desktop has a notification area now.
    static bool Available();

    // The options the program was started with, which "Start at login" passes on.
    void SetStartArguments(std::vector<std::string> arguments) {
        startArguments_ = std::move(arguments);
    }
    // The icon's tooltip (traced); an empty text shows the program's name.
    void SetToolTip(std::string_view text);
    // The icon's context menu (null before Create and after Destroy).
    QMenu* Menu() const { return menu_; }

  private:
    // Shows or removes the icon as wanted and as the tray allows.
    void Update();
    void CreateMenu(QWidget& window);
    // "Start at login" shows whether the autostart entry is there.
    void RefreshStartAtLogin();
    void OnStartAtLogin(bool wanted);

    Handlers handlers_;
    QTimer* poll_ = nullptr;
    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* startAtLogin_ = nullptr;
    QAction* shareAgain_ = nullptr;
    std::vector<std::string> startArguments_;
    bool wanted_ = false;
    bool shown_ = false;
    bool missingReported_ = false;
};

}  // namespace halovane::qt
