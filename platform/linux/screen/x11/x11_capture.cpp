/*
 * X11Capture hands its work to Impl, whose state it opens, reads on each tick and resets. Open
 * closes any earlier display and refuses a Wayland session. It then opens a registered display,
 * gives its event queue to xcb, checks the pixel format, takes the screen and monitor, decides on
 * shared memory and starts the damage tracking. On each tick, BeginTick reads events, checks the
 * monitor and sends the copies, and CaptureZone then collects each zone's copy. The watch methods
 * let an event loop leave a still connection unread between ticks. Close releases zones and the
 * display and zeroes the state.
 */
#include "platform/linux/screen/x11/x11_capture.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/linux/screen/unknown_monitor.h"
#include "platform/linux/screen/wayland_session.h"
#include "platform/linux/screen/x11/x11_capture_impl.h"

namespace halo::linux_layer {

namespace {

// The flag is on when the variable is set, non-empty and not exactly "0": "1" or "yes" turn it on,
// while unset, "" and "0" leave it off.
bool EnvironmentFlag(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace

// The xcb screen is found by stepping the setup's root iterator `number` times, so that Xlib's
// root, visual and size and xcb's screen describe the same screen.
void X11Capture::Impl::TakeScreen(int number) {
    root = RootWindow(display, number);
    visual = DefaultVisual(display, number);
    screenWidth = static_cast<std::uint32_t>(DisplayWidth(display, number));
    screenHeight = static_cast<std::uint32_t>(DisplayHeight(display, number));
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int skip = 0; skip < number && screens.rem > 0; ++skip) {
        xcb_screen_next(&screens);
    }
    screen = screens.data;
}

// Only a RandR monitor gets a name, and an empty name is what marks a monitor that cannot be lost;
// Close clears the name before the next Open.
void X11Capture::Impl::TakeMonitor(const X11Monitor& monitor) {
    originX = monitor.x;
    originY = monitor.y;
    openedSize = {monitor.width, monitor.height};
    if (monitor.kind == X11Monitor::Kind::RandrMonitor) {
        monitorName = monitor.name;
    }
}

X11Capture::X11Capture(std::string monitor)
    : impl_(std::make_unique<Impl>()), monitor_(std::move(monitor)) {}

X11Capture::~X11Capture() {
    Close();
}

std::string X11Capture::WaylandSessionText() {
    if (!WaylandSession()) {
        return {};
    }
    return "This is a Wayland session. In a Wayland session X11 sees only the windows of X11 "
           "programs, not the desktop, so reading the screen through X11 needs an X11 session. "
           "Halovane reads a Wayland session's screen through the compositor's screen copies or "
           "the desktop portal instead.";
}

// This uses the default options for everything but the monitor: the display from $DISPLAY, with
// shared memory allowed.
void X11Capture::Open() {
    X11CaptureOptions options;
    options.monitor = monitor_;
    Open(options);
}

void X11Capture::Open(const X11CaptureOptions& options) {
    // Closing first releases an earlier display and its zones. The Wayland check comes before any
    // connection is made.
    Close();
    if (std::string wayland = WaylandSessionText(); !wayland.empty()) {
        throw std::runtime_error(wayland);
    }
    const char* name = ChosenDisplayName(options.displayName);
    Display* display = OpenRegisteredDisplay(name, impl_.get());

    Impl& impl = *impl_;
    impl.display = display;
    impl.connection = XGetXCBConnection(display);
    // Every event is read through xcb, where the replies of the zones' copies are read too: one
    // queue, in the server's order, and nothing for Xlib to drop.
    XSetEventQueueOwner(display, XCBOwnsEventQueue);
    impl.displayName = name;
    impl.connectionLost = false;
    impl.errorCount = 0;
    const int screen = DefaultScreen(display);
    // The display is already open and registered here, so each failure closes it before throwing,
    // which also unregisters it.
    if (std::string problem = PixelFormatProblem(display, screen); !problem.empty()) {
        Close();
        throw std::runtime_error(problem);
    }
    impl.TakeScreen(screen);
    const X11MonitorChoice choice =
        ChooseX11Monitor(impl.connection, *impl.screen, options.monitor);
    if (!choice.found) {
        Close();
        throw UnknownMonitor(options.monitor, choice.names);
    }
    impl.TakeMonitor(choice.monitor);
    // Shared memory is used only when the options allow it, HALO_X11_NO_SHM is off and the server
    // has MIT-SHM.
    impl.sharedMemoryUsable = options.sharedMemory && !EnvironmentFlag("HALO_X11_NO_SHM") &&
                              XShmQueryExtension(display) != False;
    // A resize of the screen arrives as a ConfigureNotify of the root window.
    XSelectInput(display, impl.root, StructureNotifyMask);
    impl.StartDamage();
}

bool X11Capture::IsOpen() const {
    return impl_->display != nullptr;
}

bool X11Capture::ConnectionLost() const {
    return impl_->connectionLost;
}

halovane::ScreenSize X11Capture::Size() const {
    return impl_->openedSize;
}

bool X11Capture::Lost() const {
    return impl_->monitorGone;
}

std::string X11Capture::LostText() const {
    if (!impl_->monitorGone) {
        return {};
    }
    return "The monitor " + impl_->monitorName + " was disconnected.";
}

void X11Capture::BeginTick() {
    Impl& impl = *impl_;
    if (impl.display == nullptr || impl.connectionLost) {
        return;
    }
    // Events are read before the monitor check and the copies, so that a resize or layout change
    // is seen before copies are clipped to the screen size.
    impl.TakeEvents(Impl::EventReading::FromConnection);
    impl.CheckMonitor();
    impl.SendTick();
}

int X11Capture::WatchFd() const {
    const Impl& impl = *impl_;
    // The descriptor is -1 once the connection is lost, so the loop stops watching a dead
    // connection.
    return impl.connection != nullptr && !impl.connectionLost
               ? xcb_get_file_descriptor(impl.connection)
               : -1;
}

bool X11Capture::WatchUntilNextTick() {
    Impl& impl = *impl_;
    // Watching needs damage to be followed: without a DAMAGE object, a drawn change sends no
    // event, so only a tick's read of the screen would see it.
    impl.watched =
        impl.quiet && impl.damage != 0 && impl.display != nullptr && !impl.connectionLost;
    return impl.watched;
}

WatchNews X11Capture::WatchedFdReadable() {
    Impl& impl = *impl_;
    if (impl.display == nullptr) {
        return WatchNews::Nothing;
    }
    impl.watched = false;
    impl.TakeEvents(Impl::EventReading::FromConnection);
    impl.quiet = false;  // the next tick reads again
    // The damage is read at the tick, from the server, as every tick reads: nothing waits here.
    return WatchNews::Nothing;
}

bool X11Capture::FollowsDamage() const {
    return impl_->damage != 0;
}

std::uint64_t X11Capture::CopiesAsked() const {
    return impl_->copiesAsked;
}

void X11Capture::PrepareZone(int zone, const halo::ZoneRect& place) {
    PrepareZoneForCore(zone, place.W, place.H, [&] { impl_->MakeZone(zone, place); });
}

bool X11Capture::ZoneUsesSharedMemory(int zone) const {
    // The zone number is checked before the array is indexed; a zone without a shared-memory image
    // uses ordinary memory or was never made.
    return IsPictureNumber(zone) && impl_->zones[zone].image != nullptr;
}

halovane::ZoneCapture X11Capture::CaptureZone(int zone) {
    Impl& impl = *impl_;
    // A zone that was never made has no pixels and gives the empty block.
    if (!IsPictureNumber(zone) || impl.zones[zone].pixels == nullptr) {
        return kNoZonePixels;
    }
    Impl::Zone& entry = impl.zones[zone];
    const halovane::ZoneCapture block{{entry.pixels, static_cast<std::ptrdiff_t>(entry.stride),
                                       entry.width, entry.height, halo::PixelFormat::Bgrx32}};
    // With no server left, an empty request (0 x 0) spreads nothing fetched, which leaves the
    // image black, and no copy is asked for.
    if (impl.connectionLost) {
        impl.SpreadFetchedPart(entry, Impl::Request{});
        return block;
    }
    impl.AskUnlessAsked(entry);
    if (impl.TakeKept(entry)) {
        // The image still shows the zone, so its pixels are returned as unchanged, without waiting
        // on the server.
        return {block.pixels, false};
    }
    impl.Fetch(entry);
    return block;
}

void X11Capture::Close() {
    Impl& impl = *impl_;
    if (impl.display == nullptr) {
        return;
    }
    for (Impl::Zone& zone : impl.zones) {
        // Segments are detached only while the server is reachable; the zones are then released
        // without detaching again.
        if (zone.image != nullptr && !impl.connectionLost) {
            XShmDetach(impl.display, &zone.segment);
        }
    }
    if (!impl.connectionLost) {
        XSync(impl.display, False);  // the server has let go of every segment
    }
    for (Impl::Zone& zone : impl.zones) {
        impl.ReleaseZone(zone, false);
    }
    if (impl.connectionLost) {
        CloseLostDisplay(impl.display);
    } else {
        XCloseDisplay(impl.display);  // with it the requests still on their way
    }
    // The display is unregistered only after it is closed, so the trap still routes its errors
    // while it closes.
    UnregisterDisplay(&impl);
    // Every field goes back to its closed value so IsOpen reads false and a later Open starts
    // clean; Open itself resets displayName and errorCount.
    impl.display = nullptr;
    impl.connection = nullptr;
    impl.root = 0;
    impl.visual = nullptr;
    impl.openedSize = {0, 0};
    impl.originX = impl.originY = 0;
    impl.monitorName.clear();
    impl.screen = nullptr;
    impl.layoutChanged = false;
    impl.monitorGone = false;
    impl.screenWidth = impl.screenHeight = 0;
    impl.sharedMemoryUsable = false;
    impl.connectionLost = false;
    impl.damage = 0;  // went with the display
    impl.watched = false;
    impl.quiet = false;
    impl.damageEventType = 0;
    impl.copiesAsked = 0;
}

}  // namespace halo::linux_layer
