#pragma once
// Chooses, at start-up, where Halovane reads the screen from in this session:
//   - an X11 session (WAYLAND_DISPLAY unset and XDG_SESSION_TYPE not "wayland"): the X server;
//   - a Wayland session whose compositor offers wlroots screen copies (sway, Hyprland, river
//     and the other wlroots compositors): zwlr_screencopy_manager_v1;
//   - any other Wayland session (GNOME, KDE...): the desktop portal's screen cast;
//   - when none of them can be read: no source, and the text for the user's box.

#include <memory>
#include <string>

#include "platform/linux/common/screen_source.h"

namespace halo::linux_layer {

enum class ScreenPath { X11, WlrScreencopy, Portal, None };

struct ScreenChoice {
    // Open and ready for CreateZone, or nullptr.
    std::unique_ptr<ScreenSource> source;
    ScreenPath path = ScreenPath::None;
    // Why no source could be opened; empty when one was.
    std::string problem;
};

// Whether the environment names a Wayland session: WAYLAND_DISPLAY is set (not empty) or
// XDG_SESSION_TYPE is "wayland".
bool WaylandSession();

// Opens the first source that works, in the order above. Never throws.
ScreenChoice ChooseScreenSource();

// The desktop portal's screen cast as a source, not yet opened (Open asks the portal and may
// throw std::runtime_error with a text for the user). Defined with the portal's source, in
// portal_capture.cpp.
std::unique_ptr<ScreenSource> MakePortalSource();

}  // namespace halo::linux_layer
