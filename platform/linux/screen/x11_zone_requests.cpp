// A tick's copies for X11Capture: every zone's rectangle asked for at the start of the tick
// through the display's xcb connection, collected as the zones are captured, and the events
// (resizes, damage, errors) taken in between.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/linux/screen/x11_capture_impl.h"

namespace halo::linux_layer {

// The requests are sent through the display's xcb connection, so that the zones of a tick are
// all asked for before the first reply is waited for: a tick then costs about one round trip to
// the server instead of one per zone. They are sent unchecked: an X error then comes as an
// event (TakeEvents counts it) or with the reply waited for, and the reply is missing. Both
// kinds leave the shownWidth x shownHeight pixels packed from the start of the zone's image,
// kBytesPerPixel * shownWidth bytes per row, as the server sends them.
void X11Capture::Impl::Send(Zone& zone, std::uint16_t x, std::uint16_t y) {
    Drop(zone);
    Request& request = zone.request;
    request.active = true;
    request.sent = false;
    request.x = x;
    request.y = y;
    request.screenWidth = screenWidth;
    request.screenHeight = screenHeight;
    // Only the part on the screen is requested: a rectangle past the edge fails as a whole.
    // The zone lies at the monitor's corner plus (x, y) on the screen.
    const std::int64_t left = std::int64_t{originX} + x;
    const std::int64_t top = std::int64_t{originY} + y;
    const std::int64_t shownLeft = std::max<std::int64_t>(left, 0);
    const std::int64_t shownTop = std::max<std::int64_t>(top, 0);
    const std::int64_t shownRight = std::min<std::int64_t>(left + zone.width, screenWidth);
    const std::int64_t shownBottom = std::min<std::int64_t>(top + zone.height, screenHeight);
    request.shownLeft = 0;
    request.shownTop = 0;
    request.shownWidth = 0;
    request.shownHeight = 0;
    if (shownRight > shownLeft && shownBottom > shownTop) {
        request.shownLeft = static_cast<std::uint16_t>(shownLeft - left);
        request.shownTop = static_cast<std::uint16_t>(shownTop - top);
        request.shownWidth = static_cast<std::uint16_t>(shownRight - shownLeft);
        request.shownHeight = static_cast<std::uint16_t>(shownBottom - shownTop);
    }
    BeforeCopy(zone, x, y, static_cast<std::int32_t>(shownLeft),
               static_cast<std::int32_t>(shownTop), request.shownWidth, request.shownHeight);
    if (request.shownWidth == 0 || connectionLost) {
        return;
    }
    ++copiesAsked;
    // Within the screen, whose sides are at most 32767 pixels.
    const auto screenX = static_cast<std::int16_t>(shownLeft);
    const auto screenY = static_cast<std::int16_t>(shownTop);
    const auto rootWindow = static_cast<xcb_drawable_t>(root);
    constexpr std::uint32_t kAllPlanes = 0xFFFFFFFFu;
    if (zone.image != nullptr) {
        request.sequence = xcb_shm_get_image_unchecked(
                               connection, rootWindow, screenX, screenY, request.shownWidth,
                               request.shownHeight, kAllPlanes, XCB_IMAGE_FORMAT_Z_PIXMAP,
                               static_cast<xcb_shm_seg_t>(zone.segment.shmseg), 0)
                               .sequence;
    } else {
        request.sequence =
            xcb_get_image_unchecked(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, rootWindow, screenX,
                                    screenY, request.shownWidth, request.shownHeight, kAllPlanes)
                .sequence;
    }
    request.sent = true;
}

void X11Capture::Impl::SendTick() {
    for (Zone& zone : zones) {
        Drop(zone);
    }
    for (Zone& zone : zones) {
        if (zone.pixels != nullptr && zone.placed) {
            Ask(zone, zone.lastX, zone.lastY);
        }
    }
    xcb_flush(connection);
    CheckConnection();
}

bool X11Capture::Impl::Collect(Zone& zone) {
    Request& request = zone.request;
    request.active = false;
    if (!request.sent) {
        return !connectionLost;  // nothing to wait for: the zone lies off the screen
    }
    request.sent = false;
    xcb_generic_error_t* error = nullptr;
    bool ok = false;
    const std::size_t expected =
        kBytesPerPixel * std::size_t{request.shownWidth} * request.shownHeight;
    if (zone.image != nullptr) {
        // The pixels are in the shared image once the reply is here; the reply itself only
        // describes them.
        if (xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
                connection, xcb_shm_get_image_cookie_t{request.sequence}, &error)) {
            ok = true;
            std::free(reply);
        }
    } else if (xcb_get_image_reply_t* reply = xcb_get_image_reply(
                   connection, xcb_get_image_cookie_t{request.sequence}, &error)) {
        if (xcb_get_image_data_length(reply) >= 0 &&
            static_cast<std::size_t>(xcb_get_image_data_length(reply)) == expected) {
            std::memcpy(zone.pixels, xcb_get_image_data(reply), expected);
            ok = true;
        }
        std::free(reply);
    }
    if (error != nullptr) {
        ++errorCount;  // as the error handler counts the errors that come through Xlib
        std::free(error);
    }
    CheckConnection();
    return ok;
}

void X11Capture::Impl::Drop(Zone& zone) {
    Request& request = zone.request;
    if (request.active && request.sent) {
        // The server may still write the copy into a shared image: its content is unknown.
        zone.held.change.read = false;
        if (!connectionLost) {
            xcb_discard_reply(connection, request.sequence);
        }
    }
    request = Request{};
}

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

void X11Capture::Impl::Ask(Zone& zone, std::uint16_t x, std::uint16_t y) {
    if (!StillShows(zone, x, y)) {
        Send(zone, x, y);
        return;
    }
    Drop(zone);
    Request& request = zone.request;
    request.active = true;
    request.kept = true;
    request.x = x;
    request.y = y;
    request.screenWidth = screenWidth;
    request.screenHeight = screenHeight;
}

void X11Capture::Impl::Place(Zone& zone, std::uint16_t x, std::uint16_t y) {
    // A zone whose copy the tick's start asked for at this place only waits for it. Any other
    // capture (a zone's first, a zone moved, a zone captured again in the tick) takes in what
    // came on the connection and asks for the rectangle where it is wanted now.
    if (!zone.request.active || zone.request.x != x || zone.request.y != y) {
        TakeEvents(EventReading::FromConnection);
        Ask(zone, x, y);
    }
    zone.placed = true;
    zone.lastX = x;
    zone.lastY = y;
}

bool X11Capture::Impl::TakeKept(Zone& zone) {
    if (!zone.request.kept) {
        return false;
    }
    const Request request = zone.request;
    zone.request = Request{};
    // A resize taken in since the tick began makes the image out of date.
    return screenWidth == request.screenWidth && screenHeight == request.screenHeight;
}

void X11Capture::Impl::Fetch(Zone& zone, std::uint16_t x, std::uint16_t y) {
    // The size of the last rectangle that arrived; the image is left alone when none did, as
    // a failed copy on Windows leaves its bitmap.
    bool fetched = false;
    Request fetchedPart;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        if (!zone.request.active) {
            Send(zone, x, y);
        }
        const Request request = zone.request;
        const bool arrived = Collect(zone);
        if (arrived) {
            fetched = true;
            fetchedPart = request;
        }
        // The image holds the copy the zone's rectangle is now noted by only when this last
        // one arrived; otherwise the next capture copies afresh.
        zone.held.change.read = arrived;
        // A resize that the server made before our request arrives ahead of its reply, and one
        // taken in since the request was sent changes the edge it was cut at: the rectangle
        // was cut to the old size (or failed past the new edge), so read once more.
        TakeEvents(EventReading::QueuedOnly);
        if (connectionLost ||
            (screenWidth == request.screenWidth && screenHeight == request.screenHeight)) {
            break;
        }
    }
    if (fetched) {
        SpreadFetchedPart(zone, fetchedPart);
    }
}

}  // namespace halo::linux_layer
