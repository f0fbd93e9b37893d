// The events of X11Capture's display, taken at each tick and when the event loop saw the
// connection readable: the root window's resizes, the damage, the errors of requests nobody
// waits for, a broken connection, and whether the chosen monitor is still there.

#include <cstdint>
#include <cstdlib>

#include "platform/linux/screen/x11/x11_capture_impl.h"
#include "platform/linux/screen/x11/x11_monitor.h"

namespace halo::linux_layer {

void X11Capture::Impl::CheckConnection() {
    if (connection != nullptr && !connectionLost && xcb_connection_has_error(connection) != 0) {
        // Xlib learns it at its next request; its I/O error handler then finds the loss
        // already reported.
        ReportLostConnection(*this);
    }
}

void X11Capture::Impl::TakeEvents(EventReading reading) {
    if (connectionLost) {
        return;
    }
    // An event loop that watches the connection and has seen nothing arrive since it began to
    // watch: there is nothing to read, only what xcb read along with the last replies.
    const bool read = reading == EventReading::FromConnection && !watched;
    bool found = false;
    // Reading the connection costs a system call that finds nothing on a still screen; taking
    // xcb's queue costs nothing. The events come in the order the server sent them.
    while (xcb_generic_event_t* event =
               read ? xcb_poll_for_event(connection) : xcb_poll_for_queued_event(connection)) {
        found = true;
        TakeEvent(*event);
        std::free(event);
    }
    if (read) {
        quiet = !found;
    }
    CheckConnection();
}

// This display's events: the root window's structure events, the damage events and the errors
// of our xcb requests that nobody waits for (Xlib's own requests have their errors set aside
// for Xlib, which hands them to the error handler).
void X11Capture::Impl::TakeEvent(const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7F;
    if (type == 0) {
        ++errorCount;  // an X error, as the error handler counts it
    } else if (type == XCB_CONFIGURE_NOTIFY) {
        const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        if (configure.window == static_cast<xcb_window_t>(root)) {
            layoutChanged = true;
            TakeScreenSize(configure.width, configure.height);
        }
    } else if (damage != 0 && type == damageEventType) {
        TakeDamage(reinterpret_cast<const xcb_damage_notify_event_t&>(event));
    }
}

void X11Capture::Impl::TakeScreenSize(std::uint32_t width, std::uint32_t height) {
    screenWidth = width;
    screenHeight = height;
}

void X11Capture::Impl::CheckMonitor() {
    if (!layoutChanged || monitorName.empty() || monitorGone || connectionLost) {
        return;
    }
    layoutChanged = false;
    const X11MonitorChoice choice = ChooseX11Monitor(connection, *screen, monitorName);
    // A list that did not arrive because the connection broke says nothing about the monitor.
    CheckConnection();
    monitorGone = !choice.found && !connectionLost;
}

}  // namespace halo::linux_layer
