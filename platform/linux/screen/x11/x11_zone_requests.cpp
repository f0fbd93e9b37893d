// A tick's copies for X11Capture: every zone's rectangle asked for at the start of the tick
// through the display's xcb connection, and collected as the zones are captured.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/linux/screen/x11/x11_capture_impl.h"

namespace halo::linux_layer {

// The requests are sent through the display's xcb connection, so that the zones of a tick are
// all asked for before the first reply is waited for: a tick then costs about one round trip to
// the server instead of one per zone. They are sent unchecked: an X error then comes as an
// event (TakeEvents counts it) or with the reply waited for, and the reply is missing. Both
// kinds leave the shownWidth x shownHeight pixels packed from the start of the zone's image,
// kBytesPerPixel * shownWidth bytes per row, as the server sends them.
void X11Capture::Impl::Send(Zone& zone) {
    Drop(zone);
    const std::uint16_t x = zone.x;
    const std::uint16_t y = zone.y;
    Request& request = zone.request;
    request.active = true;
    request.sent = false;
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
    BeforeCopy(zone, static_cast<std::int32_t>(shownLeft), static_cast<std::int32_t>(shownTop),
               request.shownWidth, request.shownHeight);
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
        if (zone.pixels != nullptr && zone.captured) {
            Ask(zone);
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

void X11Capture::Impl::Ask(Zone& zone) {
    if (!StillShows(zone)) {
        Send(zone);
        return;
    }
    Drop(zone);
    Request& request = zone.request;
    request.active = true;
    request.kept = true;
    request.screenWidth = screenWidth;
    request.screenHeight = screenHeight;
}

void X11Capture::Impl::AskUnlessAsked(Zone& zone) {
    // A zone whose copy the tick's start asked for only waits for it. Any other capture (a
    // zone's first since it was made, a zone captured again in the tick) takes in what came on
    // the connection and asks for its rectangle now.
    if (!zone.request.active) {
        TakeEvents(EventReading::FromConnection);
        Ask(zone);
    }
    zone.captured = true;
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

void X11Capture::Impl::Fetch(Zone& zone) {
    // The size of the last rectangle that arrived; the image is left alone when none did, as
    // a failed copy on Windows leaves its bitmap.
    bool fetched = false;
    Request fetchedPart;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        if (!zone.request.active) {
            Send(zone);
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
