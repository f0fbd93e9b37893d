/*
 * Decides from the environment alone whether the session is Wayland, rereading both variables on
 * each call; the type comparison is case-sensitive.
 */
#include "platform/linux/screen/wayland_session.h"

#include <cstdlib>
#include <cstring>

namespace halo::linux_layer {

bool WaylandSession() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return (display != nullptr && display[0] != '\0') ||
           (type != nullptr && std::strcmp(type, "wayland") == 0);
}

}  // namespace halo::linux_layer
