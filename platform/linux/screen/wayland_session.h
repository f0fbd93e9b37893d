#pragma once
// Whether this is a Wayland session, which the X11 source refuses and the source choice reads
// through a compositor or the portal instead.

namespace halo::linux_layer {

// Whether the environment names a Wayland session: WAYLAND_DISPLAY is set (not empty) or
// XDG_SESSION_TYPE is "wayland".
bool WaylandSession();

}  // namespace halo::linux_layer
