/*
 * Asks the X server which part of the screen to read: RandR 1.5 monitors first, then an active
 * Xinerama head, then the whole root window. Each xcb reply is held in a ReplyPtr, so it is freed
 * on every return. A reply that does not arrive, because of an X error or a broken connection,
 * makes its step yield nothing instead of failing. RandrMonitors lists the monitors with a size,
 * with their names looked up as atoms, and ChooseX11Monitor picks one of them by the wanted name
 * or the primary flag.
 */
#include "platform/linux/screen/x11/x11_monitor.h"

#include <xcb/randr.h>
#include <xcb/xinerama.h>

#include <cstdlib>
#include <memory>

namespace halo::linux_layer {

namespace {

// xcb replies are allocated with malloc and freed by the caller.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

bool HasExtension(xcb_connection_t* connection, xcb_extension_t* extension) {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection, extension);
    return data != nullptr && data->present != 0;
}

// A failed lookup gives an empty name: that monitor is still listed, but it never matches, since a
// wanted name is checked only when it is not empty.
std::string AtomName(xcb_connection_t* connection, xcb_atom_t atom) {
    ReplyPtr<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
    if (!reply) {
        return {};
    }
    // The name in the reply has no terminating NUL, so its length is passed as well.
    return std::string(xcb_get_atom_name_name(reply.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
}

// The rotation of the CRTC that shows `output`; 0 when it cannot be had.
std::uint16_t RotationOf(xcb_connection_t* connection, xcb_randr_output_t output) {
    ReplyPtr<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
        connection, xcb_randr_get_output_info(connection, output, XCB_CURRENT_TIME), nullptr));
    // An output with no CRTC is not being shown, so it has no rotation to report.
    if (!info || info->crtc == XCB_NONE) {
        return 0;
    }
    ReplyPtr<xcb_randr_get_crtc_info_reply_t> crtc(xcb_randr_get_crtc_info_reply(
        connection, xcb_randr_get_crtc_info(connection, info->crtc, XCB_CURRENT_TIME), nullptr));
    return crtc ? crtc->rotation : 0;
}

// The RandR 1.5 monitors with a size, in the server's order; empty when the server has no RandR
// or an older one.
std::vector<X11Monitor> RandrMonitors(xcb_connection_t* connection, xcb_window_t root) {
    std::vector<X11Monitor> monitors;
    if (!HasExtension(connection, &xcb_randr_id)) {
        return monitors;
    }
    ReplyPtr<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
        connection, xcb_randr_query_version(connection, 1, 5), nullptr));
    // A server may answer with an older version than the one asked for. A reply of 1.4, for
    // example, gives an empty list, and ChooseX11Monitor then falls back to Xinerama.
    if (!version || version->major_version < 1 ||
        (version->major_version == 1 && version->minor_version < 5)) {
        return monitors;
    }
    // The last argument asks for the active monitors only.
    ReplyPtr<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(
        connection, xcb_randr_get_monitors(connection, root, 1), nullptr));
    if (!reply) {
        return monitors;
    }
    for (xcb_randr_monitor_info_iterator_t it =
             xcb_randr_get_monitors_monitors_iterator(reply.get());
         it.rem > 0; xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& info = *it.data;
        // A monitor without a size is skipped, so it can be neither chosen nor listed among the
        // names.
        if (info.width == 0 || info.height == 0) {
            continue;
        }
        X11Monitor monitor;
        monitor.kind = X11Monitor::Kind::RandrMonitor;
        monitor.name = AtomName(connection, info.name);
        monitor.x = info.x;
        monitor.y = info.y;
        monitor.width = info.width;
        monitor.height = info.height;
        monitor.primary = info.primary != 0;
        if (xcb_randr_monitor_info_outputs_length(it.data) > 0) {
            // Only the first output's rotation is taken, even when a monitor spans several
            // outputs.
            monitor.rotation = RotationOf(connection, xcb_randr_monitor_info_outputs(it.data)[0]);
        }
        monitors.push_back(std::move(monitor));
    }
    return monitors;
}

// Xinerama's first head with a size, when Xinerama is active.
bool FirstXineramaHead(xcb_connection_t* connection, X11Monitor& head) {
    if (!HasExtension(connection, &xcb_xinerama_id)) {
        return false;
    }
    ReplyPtr<xcb_xinerama_is_active_reply_t> active(
        xcb_xinerama_is_active_reply(connection, xcb_xinerama_is_active(connection), nullptr));
    if (!active || active->state == 0) {
        return false;
    }
    ReplyPtr<xcb_xinerama_query_screens_reply_t> screens(xcb_xinerama_query_screens_reply(
        connection, xcb_xinerama_query_screens(connection), nullptr));
    if (!screens) {
        return false;
    }
    const xcb_xinerama_screen_info_t* info = xcb_xinerama_query_screens_screen_info(screens.get());
    const int count = xcb_xinerama_query_screens_screen_info_length(screens.get());
    for (int i = 0; i < count; ++i) {
        // `head` is written only when a sized head is found, so after a false return it keeps the
        // values it had.
        if (info[i].width != 0 && info[i].height != 0) {
            head.kind = X11Monitor::Kind::XineramaHead;
            head.x = info[i].x_org;
            head.y = info[i].y_org;
            head.width = info[i].width;
            head.height = info[i].height;
            return true;
        }
    }
    return false;
}

}  // namespace

X11MonitorChoice ChooseX11Monitor(xcb_connection_t* connection, const xcb_screen_t& screen,
                                  std::string_view wanted) {
    X11MonitorChoice choice;
    const std::vector<X11Monitor> monitors = RandrMonitors(connection, screen.root);
    // With a wanted name, the first monitor of that name wins. When none matches, `names` holds
    // every listed name in the server's order, including any empty ones or repeats.
    if (!wanted.empty()) {
        for (const X11Monitor& monitor : monitors) {
            if (monitor.name == wanted) {
                choice.found = true;
                choice.monitor = monitor;
                return choice;
            }
            choice.names.push_back(monitor.name);
        }
        return choice;
    }
    // The default choice always yields a monitor, so it counts as found before any fallback is
    // tried.
    choice.found = true;
    if (!monitors.empty()) {
        // The first listed monitor is kept when none is marked primary. Otherwise the first one
        // marked primary wins.
        choice.monitor = monitors.front();
        for (const X11Monitor& monitor : monitors) {
            if (monitor.primary) {
                choice.monitor = monitor;
                break;
            }
        }
        return choice;
    }
    if (FirstXineramaHead(connection, choice.monitor)) {
        return choice;
    }
    // The whole screen keeps its origin at 0, 0 and its empty name from the defaults of
    // `choice.monitor`.
    choice.monitor.kind = X11Monitor::Kind::WholeScreen;
    choice.monitor.width = screen.width_in_pixels;
    choice.monitor.height = screen.height_in_pixels;
    return choice;
}

}  // namespace halo::linux_layer
