#include "platform/linux/screen/x11_capture.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/linux/screen/connection_loss.h"
#include "platform/linux/screen/format_text.h"
#include "platform/linux/screen/screen_choice.h"
#include "platform/linux/screen/unknown_monitor.h"
#include "platform/linux/screen/x11_monitor.h"
#include "platform/linux/screen/zone_change.h"
#include "platform/linux/screen/zone_image.h"

// The X headers come last. Xlib.h first, the others rely on it.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <xcb/xcb.h>
#include <xcb/damage.h>
#include <xcb/shm.h>
// clang-format on

// Xlib's hook for the events of extensions it does not know itself (Xlib manual, "Hooks into
// the Library"). Its header, Xlibint.h, defines min and max as macros, so it is declared here.
extern "C" {
struct _xEvent;
using XWireToEventProc = Bool (*)(Display*, XEvent*, _xEvent*);
XWireToEventProc XESetWireToEvent(Display* display, int eventNumber, XWireToEventProc proc);
}

namespace halo::linux_layer {

namespace {

bool EnvironmentFlag(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace

struct X11Capture::Impl {
    // A copy of a zone's rectangle asked of the server and not yet collected.
    struct Request {
        bool active = false;
        // False when the rectangle lies wholly off the screen: nothing was sent.
        bool sent = false;
        unsigned int sequence = 0;  // the xcb cookie's
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        // The part on the screen that was asked for, cut to the screen size below, and where it
        // lies in the zone's image (not at 0, 0 only for a zone reaching past the screen's top
        // or left edge).
        std::uint16_t shownLeft = 0;
        std::uint16_t shownTop = 0;
        std::uint16_t shownWidth = 0;
        std::uint16_t shownHeight = 0;
        std::uint32_t screenWidth = 0;
        std::uint32_t screenHeight = 0;
        // The image already holds the rectangle at (x, y) as the screen shows it now: nothing
        // was sent and nothing is waited for.
        bool kept = false;
    };

    // What a zone's image holds, for telling by the screen's damage whether it is still what
    // the screen shows.
    struct Held {
        // The screen rectangle asked for (0 x 0 for a zone off the screen), whether the image
        // holds that copy complete, and whether the screen drew over it since it was asked for.
        ZoneChange change;
        // Where the zone was captured and the screen size its rectangle was cut to.
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        std::uint32_t screenWidth = 0;
        std::uint32_t screenHeight = 0;
    };

    // One zone's image. Rows are kBytesPerPixel * width bytes apart, in shared memory or in
    // `memory`.
    struct Zone {
        XImage* image = nullptr;  // the shared-memory image, or nullptr
        XShmSegmentInfo segment{};
        std::unique_ptr<std::uint8_t[]> memory;
        std::uint8_t* pixels = nullptr;
        std::size_t stride = 0;
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        // Where the zone was last captured, for the requests sent ahead of its next capture.
        bool placed = false;
        std::uint16_t lastX = 0;
        std::uint16_t lastY = 0;
        Request request;
        Held held;
    };

    Display* display = nullptr;
    xcb_connection_t* connection = nullptr;  // the display's own, for pipelined requests
    std::string displayName;
    Window root = 0;
    Visual* visual = nullptr;
    halovane::ScreenSize openedSize{0, 0};
    // The chosen monitor's top-left corner on the screen: zone places are offsets from it.
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    // The chosen RandR monitor's name; empty for a Xinerama head or the whole screen, which do
    // not go away while the display is open.
    std::string monitorName;
    const xcb_screen_t* screen = nullptr;  // the default screen, in the connection's setup
    // Set by a change of the screen's layout (a ConfigureNotify of the root window, which the
    // server sends when a monitor, a CRTC or the screen size changes); the monitor list is read
    // again at the start of the next tick.
    bool layoutChanged = false;
    bool monitorGone = false;
    // The screen size that captures are clipped to; follows the root window when the screen is
    // resized (a request past the edge would fail).
    std::uint32_t screenWidth = 0;
    std::uint32_t screenHeight = 0;
    bool sharedMemoryUsable = false;
    bool connectionLost = false;
    unsigned long errorCount = 0;
    std::array<Zone, halo::ZoneCount> zones;
    // The DAMAGE object that gathers what is drawn on the root window, 0 when the server has no
    // DAMAGE extension (every capture then copies its zone), and the type of its events.
    std::uint32_t damage = 0;
    std::uint8_t damageEventType = 0;
    // An event loop watches the connection and has not seen it readable since (StartWatch):
    // a tick then leaves it unread.
    bool watched = false;
    // The last read of the connection found nothing.
    bool quiet = false;
    // A damage event was taken since the damage was last subtracted: the next copy subtracts
    // it first.
    bool damageTaken = true;
    // The rectangles asked of the server since the display was opened.
    std::uint64_t copiesAsked = 0;

    // Lets go of a zone's image; `detach` asks the server to let go of its segment first.
    void ReleaseZone(Zone& zone, bool detach);
    bool MakeSharedZone(Zone& zone, std::uint16_t width, std::uint16_t height);
    // Sends the request that copies the zone's rectangle at (x, y), cut to the screen, into
    // its image: an MIT-SHM GetImage into the shared image, or a GetImage whose reply carries
    // the pixels. Nothing is waited for.
    void Send(Zone& zone, std::uint16_t x, std::uint16_t y);
    // Starts a tick's copies: drops the requests left over from the tick before and asks for
    // every made zone's rectangle at its last place.
    void SendTick();
    // Waits for the zone's request and completes it; false when no rectangle arrived (an X
    // error, a lost connection).
    bool Collect(Zone& zone);
    // Lets go of the zone's request without waiting for it.
    void Drop(Zone& zone);
    // Notices a connection that xcb found broken, as Xlib's I/O error handler would.
    void CheckConnection();
    // Takes in the events received so far: the screen's resizes (and so a possible change of
    // the monitors) and its damage, and counts X errors.
    void TakeEvents();
    // The same for the events that xcb has read along with the replies collected since, taken
    // from its queue without reading from the server; X errors among them are counted as the
    // error handler counts them.
    void TakeQueuedEvents();
    void TakeScreenSize(std::uint32_t width, std::uint32_t height);
    // After a change of the layout, whether the chosen RandR monitor is still listed: one look
    // at the monitor list, never on a tick without a change.
    void CheckMonitor();
    // Makes zone `zone`'s image (PrepareZone without the report).
    void MakeZone(int zone, std::uint16_t width, std::uint16_t height);
    // Completes a fetch of the request's shownWidth x shownHeight pixels, packed at the start of
    // the zone's image (0 x 0: nothing fetched): rows at their stride from the place
    // shownLeft, shownTop, black everywhere else.
    void SpreadFetchedPart(Zone& zone, const Request& shown);

    // Makes the DAMAGE object on the root window, when the server has the extension.
    void StartDamage();
    // Marks the zones whose rectangles a damage event's area touches.
    void TakeDamage(const xcb_damage_notify_event_t& notify);
    // Notes, before the zone's copy at (x, y) is sent, the screen rectangle it asks for (the
    // part on the screen, from screenLeft, screenTop); first subtracts the damage gathered so
    // far when a damage event was taken since the last subtraction, so that whatever is drawn
    // after it is reported again.
    void BeforeCopy(Zone& zone, std::uint16_t x, std::uint16_t y, std::int32_t screenLeft,
                    std::int32_t screenTop, std::uint16_t shownWidth, std::uint16_t shownHeight);
    // Whether the zone's image already shows its rectangle at (x, y): the copy there is
    // complete, the screen kept its size and drew nothing over the rectangle since.
    bool StillShows(const Zone& zone, std::uint16_t x, std::uint16_t y) const;
    // Asks for the zone's rectangle at (x, y), or marks the request kept when the image still
    // shows it.
    void Ask(Zone& zone, std::uint16_t x, std::uint16_t y);

    // Open's steps: takes screen `number` of the display, then the chosen monitor on it.
    void TakeScreen(int number);
    void TakeMonitor(const X11Monitor& monitor);

    // CaptureZone's steps for a zone at (x, y). Asks for its rectangle unless the tick's start
    // did at this place, and notes where the zone was captured.
    void Place(Zone& zone, std::uint16_t x, std::uint16_t y);
    // Takes a request kept since the tick began; true when the image still shows the zone.
    bool TakeKept(Zone& zone);
    // Waits for the zone's copy, once more after a resize, and shows what arrived.
    void Fetch(Zone& zone, std::uint16_t x, std::uint16_t y);
};

// Xlib's error and I/O error handlers are process-wide. Ours take the errors of the displays
// opened here, so that an X error never ends the program, and pass every other display's
// errors on to the handler that was installed before.
namespace {

struct Registration {
    Display* display = nullptr;
    X11Capture::Impl* impl = nullptr;
};

std::array<Registration, 8> registrations;
bool handlersInstalled = false;
XErrorHandler previousErrorHandler = nullptr;
XIOErrorHandler previousIOErrorHandler = nullptr;

X11Capture::Impl* FindRegistration(Display* display) {
    for (const Registration& entry : registrations) {
        if (entry.display != nullptr && entry.display == display) {
            return entry.impl;
        }
    }
    return nullptr;
}

int OnXError(Display* display, XErrorEvent* event) {
    if (X11Capture::Impl* impl = FindRegistration(display)) {
        ++impl->errorCount;
        return 0;
    }
    return previousErrorHandler != nullptr ? previousErrorHandler(display, event) : 0;
}

void ReportLostConnection(X11Capture::Impl& impl) {
    if (!impl.connectionLost) {
        impl.connectionLost = true;
        ReportConnectionLoss(X11DisplayLostLine(impl.displayName),
                             "Halovane lost the connection to the X display \"" + impl.displayName +
                                 "\"; the screen is no longer read and the lights show black.");
    }
}

int OnXIOError(Display* display) {
    if (X11Capture::Impl* impl = FindRegistration(display)) {
        ReportLostConnection(*impl);
        return 0;  // the exit handler below keeps the process alive
    }
    return previousIOErrorHandler != nullptr ? previousIOErrorHandler(display) : 0;
}

// Called by Xlib after the I/O error handler in place of exit(): the program goes on without
// the display.
void OnXIOErrorExit(Display*, void* userData) {
    ReportLostConnection(*static_cast<X11Capture::Impl*>(userData));
}

bool Register(Display* display, X11Capture::Impl* impl) {
    if (!handlersInstalled) {
        previousErrorHandler = XSetErrorHandler(OnXError);
        previousIOErrorHandler = XSetIOErrorHandler(OnXIOError);
        handlersInstalled = true;
    }
    for (Registration& entry : registrations) {
        if (entry.display == nullptr) {
            entry = {display, impl};
            return true;
        }
    }
    return false;
}

void Unregister(const X11Capture::Impl* impl) {
    for (Registration& entry : registrations) {
        if (entry.impl == impl) {
            entry = {};
        }
    }
}

// Why a screen's pixels cannot be read exactly as blue, green, red bytes; empty when they can.
std::string PixelFormatProblem(Display* display, int screen) {
    const int depth = DefaultDepth(display, screen);
    const Visual* visual = DefaultVisual(display, screen);
    int bitsPerPixel = 0;
    int count = 0;
    if (XPixmapFormatValues* formats = XListPixmapFormats(display, &count)) {
        for (int i = 0; i < count; ++i) {
            if (formats[i].depth == depth) {
                bitsPerPixel = formats[i].bits_per_pixel;
            }
        }
        XFree(formats);
    }
    if (depth != 24) {
        return FormatText(
            "The X screen uses %d-bit colour (%d bits per pixel). Halovane reads only screens "
            "with 24-bit colour, 8 bits each of red, green and blue. Set the display to 24-bit "
            "colour (for example \"DefaultDepth 24\" in the Screen section of the X server's "
            "configuration) and start Halovane again.",
            depth, bitsPerPixel);
    }
    if (visual->c_class != TrueColor || visual->red_mask != 0xFF0000 ||
        visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF || bitsPerPixel != 32 ||
        ImageByteOrder(display) != LSBFirst) {
        return FormatText(
            "The X screen's 24-bit colour format is not one Halovane reads (visual class %d, "
            "%d bits per pixel, red mask 0x%lX, green mask 0x%lX, blue mask 0x%lX, %s byte "
            "order). Halovane reads TrueColor screens with 32 bits per pixel, red in 0xFF0000, "
            "green in 0xFF00 and blue in 0xFF, least significant byte first, as X servers on PCs "
            "set up 24-bit colour. Run Halovane on such a display.",
            visual->c_class, bitsPerPixel, visual->red_mask, visual->green_mask, visual->blue_mask,
            ImageByteOrder(display) == LSBFirst ? "LSB-first" : "MSB-first");
    }
    return {};
}

// Where a damage event's wire bytes are kept inside the XEvent Xlib queues, past the fields
// Xlib itself fills in.
constexpr std::size_t kHeldWireOffset = 64;
static_assert(kHeldWireOffset + sizeof(xcb_damage_notify_event_t) <= sizeof(XEvent));

Bool KeepDamageEvent(Display*, XEvent* event, _xEvent* wire) {
    unsigned char bytes[sizeof(xcb_damage_notify_event_t)];
    std::memcpy(bytes, wire, sizeof bytes);
    event->type = bytes[0] & 0x7F;
    std::memcpy(reinterpret_cast<unsigned char*>(event) + kHeldWireOffset, bytes, sizeof bytes);
    return True;
}

xcb_damage_notify_event_t HeldDamageEvent(const XEvent& event) {
    xcb_damage_notify_event_t notify;
    std::memcpy(&notify, reinterpret_cast<const unsigned char*>(&event) + kHeldWireOffset,
                sizeof notify);
    return notify;
}

// The display the options name, or else the one $DISPLAY names; throws when neither names one.
const char* ChosenDisplayName(const char* displayName) {
    if (displayName != nullptr) {
        return displayName;
    }
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0') {
        throw std::runtime_error(
            "There is no X display to read the screen from: the DISPLAY environment "
            "variable is not set. Start Halovane from within a graphical X11 session.");
    }
    return name;
}

// Opens the display with its errors going to `impl`; throws when it cannot.
Display* OpenRegisteredDisplay(const char* name, X11Capture::Impl* impl) {
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        throw std::runtime_error(FormatText(
            "Cannot open the X display \"%s\" to read the screen from. Check that the X server "
            "is running and that this user may connect to it (DISPLAY and XAUTHORITY).",
            name));
    }
    if (!Register(display, impl)) {
        XCloseDisplay(display);
        throw std::runtime_error("Too many X displays are open for screen capture at once.");
    }
    XSetIOErrorExitHandler(display, OnXIOErrorExit, impl);
    return display;
}

}  // namespace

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

void X11Capture::Open() {
    X11CaptureOptions options;
    options.monitor = monitor_;
    Open(options);
}

void X11Capture::Open(const X11CaptureOptions& options) {
    Close();
    if (std::string wayland = WaylandSessionText(); !wayland.empty()) {
        throw std::runtime_error(wayland);
    }
    const char* name = ChosenDisplayName(options.displayName);
    Display* display = OpenRegisteredDisplay(name, impl_.get());

    Impl& impl = *impl_;
    impl.display = display;
    impl.connection = XGetXCBConnection(display);
    impl.displayName = name;
    impl.connectionLost = false;
    impl.errorCount = 0;
    const int screen = DefaultScreen(display);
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
    impl.TakeEvents();
    impl.CheckMonitor();
    impl.SendTick();
}

int X11Capture::WatchFd() const {
    const Impl& impl = *impl_;
    return impl.connection != nullptr && !impl.connectionLost
               ? xcb_get_file_descriptor(impl.connection)
               : -1;
}

bool X11Capture::WatchUntilNextTick() {
    Impl& impl = *impl_;
    impl.watched =
        impl.quiet && impl.damage != 0 && impl.display != nullptr && !impl.connectionLost;
    return impl.watched;
}

void X11Capture::WatchedFdReadable() {
    Impl& impl = *impl_;
    if (impl.display == nullptr) {
        return;
    }
    impl.watched = false;
    impl.TakeEvents();
    impl.quiet = false;  // the next tick reads again
}

bool X11Capture::FollowsDamage() const {
    return impl_->damage != 0;
}

std::uint64_t X11Capture::CopiesAsked() const {
    return impl_->copiesAsked;
}

void X11Capture::Impl::ReleaseZone(Zone& zone, bool detach) {
    Drop(zone);
    if (zone.image != nullptr) {
        if (detach) {
            XShmDetach(display, &zone.segment);
            XSync(display, False);
        }
        zone.image->data = nullptr;  // the pixels belong to the segment, not to the image
        XDestroyImage(zone.image);
        shmdt(zone.segment.shmaddr);
    }
    zone = Zone{};
}

bool X11Capture::Impl::MakeSharedZone(Zone& zone, std::uint16_t width, std::uint16_t height) {
    // The image keeps a pointer to its segment record: it is made in the zone itself.
    XShmSegmentInfo& segment = zone.segment;
    segment = XShmSegmentInfo{};
    segment.shmid = -1;
    XImage* image = XShmCreateImage(display, visual, 24, ZPixmap, nullptr, &segment, width, height);
    if (image == nullptr) {
        return false;
    }
    const std::size_t stride = kBytesPerPixel * width;
    if (image->bits_per_pixel != 32 || static_cast<std::size_t>(image->bytes_per_line) != stride) {
        XDestroyImage(image);
        return false;
    }
    segment.shmid = shmget(IPC_PRIVATE, stride * height, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        XDestroyImage(image);  // too large for a segment: this zone uses ordinary memory
        return false;
    }
    void* address = shmat(segment.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(segment.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return false;
    }
    segment.shmaddr = static_cast<char*>(address);
    segment.readOnly = False;
    image->data = segment.shmaddr;

    // The server attaches the segment while handling the request; an error (a remote client,
    // another IPC namespace) comes back through the error handler.
    const unsigned long errorsBefore = errorCount;
    const bool sent = XShmAttach(display, &segment) != False;
    XSync(display, False);
    // Marked for removal at once: the segment then goes away with the last detach, also when
    // the process ends without closing.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!sent || errorCount != errorsBefore || connectionLost) {
        image->data = nullptr;
        XDestroyImage(image);
        shmdt(address);
        sharedMemoryUsable = false;  // the server cannot reach our segments
        return false;
    }
    zone.image = image;
    zone.pixels = static_cast<std::uint8_t*>(address);
    zone.stride = stride;
    return true;
}

void X11Capture::PrepareZone(int zone, std::uint16_t width, std::uint16_t height) {
    PrepareZoneForCore(zone, width, height, [&] { impl_->MakeZone(zone, width, height); });
}

void X11Capture::Impl::MakeZone(int zone, std::uint16_t width, std::uint16_t height) {
    CheckZoneRequest(display != nullptr, "the X display is not open.", zone, width, height);
    // Xlib reads events in the XSyncs below: the next tick reads again, watched or not.
    watched = false;
    quiet = false;
    // A new layout starts afresh. The requests on their way are dropped, and any X error
    // they bring is taken in now rather than during the attach below, which counts errors.
    bool sentAny = false;
    for (Zone& other : zones) {
        sentAny = sentAny || other.request.sent;
        Drop(other);
    }
    if (sentAny && !connectionLost) {
        XSync(display, False);
    }
    Zone& entry = zones[zone];
    ReleaseZone(entry, !connectionLost);
    if (!(sharedMemoryUsable && !connectionLost && MakeSharedZone(entry, width, height))) {
        entry.segment = XShmSegmentInfo{};
        entry.memory = MakeZonePixels(zone, width, height);  // all black
        entry.pixels = entry.memory.get();
        entry.stride = kBytesPerPixel * width;
    }
    entry.width = width;
    entry.height = height;
}

bool X11Capture::ZoneUsesSharedMemory(int zone) const {
    return IsZoneNumber(zone) && impl_->zones[zone].image != nullptr;
}

// The requests are sent through the display's xcb connection, so that the zones of a tick are
// all asked for before the first reply is waited for: a tick then costs about one round trip to
// the server instead of one per zone. They are sent unchecked: an X error then reaches the
// error handler above, through Xlib's event queue, and the request's reply is missing. Both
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
        // Xlib notices too on its next request; its I/O error handler then finds the loss
        // already reported.
        ReportLostConnection(*this);
    }
}

void X11Capture::Impl::TakeEvents() {
    // The events that came before the replies read so far wait in xcb's queue: Xlib takes them
    // over (and any X error of our requests goes to the error handler) without waiting for
    // the server. No round trip here.
    if (connectionLost) {
        return;
    }
    if (watched) {
        // The event loop has seen nothing arrive since it began to watch: no need to read the
        // connection. Xlib holds no events then (it found none at the last read and has not
        // read since); what xcb read along with the last replies is taken without reading.
        TakeQueuedEvents();
        return;
    }
    quiet = XEventsQueued(display, QueuedAfterReading) == 0;
    while (!connectionLost && XEventsQueued(display, QueuedAlready) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ConfigureNotify && event.xconfigure.window == root) {
            layoutChanged = true;
            TakeScreenSize(static_cast<std::uint32_t>(event.xconfigure.width),
                           static_cast<std::uint32_t>(event.xconfigure.height));
        } else if (damage != 0 && event.type == damageEventType) {
            TakeDamage(HeldDamageEvent(event));
        }
    }
}

// Xlib takes events from xcb only when asked, and each time it also tries to read from the
// server: a system call that finds nothing, after every reply. The events read along with the
// replies are taken here instead. Xlib holds none of its own by then (it took everything at the
// start of the tick, with no request of its own waiting), so their order is kept; this
// display's only events are the root window's structure events, the damage events and the
// errors of our requests.
void X11Capture::Impl::TakeQueuedEvents() {
    if (connectionLost) {
        return;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection)) {
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == 0) {
            ++errorCount;  // an X error, as the error handler counts it
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            if (configure->window == static_cast<xcb_window_t>(root)) {
                layoutChanged = true;
                TakeScreenSize(configure->width, configure->height);
            }
        } else if (damage != 0 && type == damageEventType) {
            TakeDamage(*reinterpret_cast<const xcb_damage_notify_event_t*>(event));
        }
        std::free(event);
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

void X11Capture::Impl::SpreadFetchedPart(Zone& zone, const Request& shown) {
    // The packed rows spread to the image's stride in place, from the place where they belong
    // (at or after their packed place), the rest of that part black; then the rows above it and
    // the columns left of it go black.
    const SourcePicture packed{zone.pixels,
                               static_cast<std::ptrdiff_t>(kBytesPerPixel * shown.shownWidth),
                               shown.shownWidth, shown.shownHeight};
    const std::size_t leftBytes = kBytesPerPixel * shown.shownLeft;
    std::uint8_t* place = zone.pixels + zone.stride * shown.shownTop + leftBytes;
    CopyClippedRect(packed, 0, 0, RedBlue::Keep, place, zone.stride,
                    static_cast<std::uint16_t>(zone.width - shown.shownLeft),
                    static_cast<std::uint16_t>(zone.height - shown.shownTop));
    std::memset(zone.pixels, 0, zone.stride * shown.shownTop);
    if (leftBytes != 0) {
        for (std::uint16_t row = shown.shownTop; row < zone.height; ++row) {
            std::memset(zone.pixels + zone.stride * row, 0, leftBytes);
        }
    }
}

// The screen's damage. A DAMAGE object on the root window gathers the region drawn over since
// it was last subtracted and reports, as events, each part drawn that is not in that region
// yet (delta rectangles): a still screen sends nothing, a moving one about one event between
// two subtractions, and no request waits for a reply. Every zone whose rectangle an event
// touches is marked damaged, whenever the event is read; a zone is copied again only when
// marked, moved or cut at another screen edge. The damage is subtracted before a copy is
// sent, after its zone's mark was cleared, whenever a damage event was read since the last
// subtraction: whatever is drawn after the subtraction is reported again, and whatever was
// drawn before it is in the copy or in an event still to be read. A change drawn while the
// zones are being copied therefore shows at the next tick at the latest.
void X11Capture::Impl::StartDamage() {
    damage = 0;
    damageEventType = 0;
    damageTaken = true;
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection, &xcb_damage_id);
    if (extension == nullptr || extension->present == 0) {
        return;  // every capture copies its zone, as without damage
    }
    xcb_generic_error_t* error = nullptr;
    xcb_damage_query_version_reply_t* version = xcb_damage_query_version_reply(
        connection,
        xcb_damage_query_version(connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        &error);
    std::free(error);
    if (version == nullptr) {
        return;
    }
    std::free(version);
    // Checked: a damage object the server refused would never report anything, and the zones
    // would never be copied again.
    const std::uint32_t object = xcb_generate_id(connection);
    xcb_generic_error_t* refused = xcb_request_check(
        connection, xcb_damage_create_checked(connection, object, static_cast<xcb_drawable_t>(root),
                                              XCB_DAMAGE_REPORT_LEVEL_DELTA_RECTANGLES));
    CheckConnection();
    if (refused != nullptr || connectionLost) {
        std::free(refused);
        return;  // every capture copies its zone, as without damage
    }
    damage = object;
    damageEventType = static_cast<std::uint8_t>(extension->first_event + XCB_DAMAGE_NOTIFY);
    // Xlib reads events too (at every XSync, and when it is asked for the resize events) and
    // drops those of extensions it does not know: it keeps the damage events with their wire
    // bytes instead.
    XESetWireToEvent(display, damageEventType, KeepDamageEvent);
    // The server reports the whole window as drawn when the object is made. That event is
    // taken now, before any zone has a rectangle, rather than during the first tick, where it
    // would mark the zones copied ahead of it.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    TakeQueuedEvents();
    CheckConnection();
}

void X11Capture::Impl::TakeDamage(const xcb_damage_notify_event_t& notify) {
    if (notify.damage != damage) {
        return;
    }
    damageTaken = true;
    const PixelRect area{notify.area.x, notify.area.y, notify.area.width, notify.area.height};
    for (Zone& zone : zones) {
        zone.held.change.Note(area);
    }
}

void X11Capture::Impl::BeforeCopy(Zone& zone, std::uint16_t x, std::uint16_t y,
                                  std::int32_t screenLeft, std::int32_t screenTop,
                                  std::uint16_t shownWidth, std::uint16_t shownHeight) {
    Held& held = zone.held;
    held.change.Reading({screenLeft, screenTop, shownWidth, shownHeight});
    held.x = x;
    held.y = y;
    held.screenWidth = screenWidth;
    held.screenHeight = screenHeight;
    if (damage != 0 && damageTaken && shownWidth != 0 && !connectionLost) {
        xcb_damage_subtract(connection, damage, XCB_NONE, XCB_NONE);
        damageTaken = false;
    }
}

bool X11Capture::Impl::StillShows(const Zone& zone, std::uint16_t x, std::uint16_t y) const {
    const Held& held = zone.held;
    return damage != 0 && held.change.StillShown() && held.x == x && held.y == y &&
           held.screenWidth == screenWidth && held.screenHeight == screenHeight;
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
        TakeEvents();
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
        TakeQueuedEvents();
        if (connectionLost ||
            (screenWidth == request.screenWidth && screenHeight == request.screenHeight)) {
            break;
        }
    }
    if (fetched) {
        SpreadFetchedPart(zone, fetchedPart);
    }
}

halovane::ZoneCapture X11Capture::CaptureZone(int zone, std::uint16_t x, std::uint16_t y) {
    Impl& impl = *impl_;
    if (!IsZoneNumber(zone) || impl.zones[zone].pixels == nullptr) {
        return kNoZonePixels;
    }
    Impl::Zone& entry = impl.zones[zone];
    const halovane::ZoneCapture block{{entry.pixels, static_cast<std::ptrdiff_t>(entry.stride),
                                       entry.width, entry.height, halo::PixelFormat::Bgrx32}};
    if (impl.connectionLost) {
        impl.SpreadFetchedPart(entry, Impl::Request{});
        return block;
    }
    impl.Place(entry, x, y);
    if (impl.TakeKept(entry)) {
        return {block.pixels, false};
    }
    impl.Fetch(entry, x, y);
    return block;
}

void X11Capture::Close() {
    Impl& impl = *impl_;
    if (impl.display == nullptr) {
        return;
    }
    for (Impl::Zone& zone : impl.zones) {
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
    XCloseDisplay(impl.display);  // with it the requests still on their way
    Unregister(&impl);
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
