#pragma once
// Chooses, at start-up, where Halovane reads the screen from in this session:
//   - an X11 session (WAYLAND_DISPLAY unset and XDG_SESSION_TYPE not "wayland"): the X server;
//   - a Wayland session whose compositor offers wlroots screen copies (sway, Hyprland, river
//     and the other wlroots compositors): zwlr_screencopy_manager_v1;
//   - any other Wayland session (GNOME, KDE...): the desktop portal's screen cast;
//   - when none of them can be read: no source, and the text for the user's box.

#include <filesystem>
#include <memory>
#include <string>

#include "halovane/screen_capture.h"
#include "halovane/screen_recovery.h"
#include "platform/linux/screen/between_ticks_watch.h"

namespace halo::linux_layer {

struct ScreenChoice {
    // Open and ready for PrepareZone, or nullptr.
    std::unique_ptr<halovane::ScreenCapture> source;
    // The source's watch between ticks, when it offers one (X11, wlroots; the portal's stream
    // brings its pictures on a thread of its own): the same object as `source`.
    BetweenTicksWatch* watch = nullptr;
    // The source's recovery, when it can get a lost picture back (the portal): the same object.
    halovane::ScreenRecovery* recovery = nullptr;
    // Why no source could be opened; empty when one was.
    std::string problem;
    // Whether that is because no monitor carries the wanted name (the problem lists the names
    // there are).
    bool unknownMonitor = false;
};

// Opens the first source that works, in the order above. `settingsFolder` holds the program's
// config.txt; the portal keeps its restore token there (empty: no token is kept, and the user is
// asked on every start). `monitor` names the monitor to read (--monitor: a RandR monitor on X11,
// a wl_output with wlroots; the portal's user picks one in the desktop's dialog instead); empty:
// each source's default. A source that lacks the named monitor ends the choice with
// unknownMonitor set. Never throws.
ScreenChoice ChooseScreenSource(const std::filesystem::path& settingsFolder,
                                const std::string& monitor = {});

}  // namespace halo::linux_layer
