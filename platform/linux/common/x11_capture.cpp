#include "platform/linux/common/x11_capture.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

// The X headers come last: Xlibint.h defines function-like min and max macros. Xlib.h first,
// the others rely on it.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
// clang-format on
#undef min
#undef max

namespace halo::linux_layer {

namespace {

constexpr std::size_t kBytesPerPixel = 4;

std::string Format(const char* format, auto... values) {
    char text[640];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

bool EnvironmentFlag(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace

struct X11Capture::Impl {
    // One zone's image. Rows are kBytesPerPixel * width bytes apart, in shared memory or in
    // `memory`. Rows from `blackFromRow` on are known to be all zero.
    struct Zone {
        XImage* image = nullptr;  // the shared-memory image, or nullptr
        XShmSegmentInfo segment{};
        std::unique_ptr<std::uint8_t[]> memory;
        std::uint8_t* pixels = nullptr;
        std::size_t stride = 0;
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        std::uint16_t blackFromRow = 0;
    };

    Display* display = nullptr;
    std::string displayName;
    Window root = 0;
    Visual* visual = nullptr;
    halovane::ScreenSize openedSize{0, 0};
    // The screen size that captures are clipped to; follows the root window when the screen is
    // resized (a request past the edge would fail).
    std::uint32_t screenWidth = 0;
    std::uint32_t screenHeight = 0;
    bool sharedMemoryUsable = false;
    bool connectionLost = false;
    unsigned long errorCount = 0;
    std::array<Zone, kMaxZones> zones;

    // Lets go of a zone's image; `detach` asks the server to let go of its segment first.
    void ReleaseZone(Zone& zone, bool detach);
    bool MakeSharedZone(Zone& zone, std::uint16_t width, std::uint16_t height);
    bool FetchShared(Zone& zone, int x, int y, std::uint16_t width, std::uint16_t height);
    bool FetchWithGetImage(Zone& zone, int x, int y, std::uint16_t width, std::uint16_t height);
    // Takes in the screen size from the resize events received so far; true when it changed.
    bool FollowScreenSize();
    // Completes a fetch of the shownWidth x shownHeight pixels at the zone's top left (0 x 0:
    // nothing fetched) into the zone's image: rows at their stride, black everywhere else.
    void ShowOnly(Zone& zone, std::uint16_t shownWidth, std::uint16_t shownHeight);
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
        std::fprintf(stderr,
                     "Halovane lost the connection to the X display \"%s\"; the screen is no "
                     "longer read and the lights show black.\n",
                     impl.displayName.c_str());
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
        return Format(
            "The X screen uses %d-bit colour (%d bits per pixel). Halovane reads only screens "
            "with 24-bit colour, 8 bits each of red, green and blue. Set the display to 24-bit "
            "colour (for example \"DefaultDepth 24\" in the Screen section of the X server's "
            "configuration) and start Halovane again.",
            depth, bitsPerPixel);
    }
    if (visual->c_class != TrueColor || visual->red_mask != 0xFF0000 ||
        visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF || bitsPerPixel != 32 ||
        ImageByteOrder(display) != LSBFirst) {
        return Format(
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

}  // namespace

X11Capture::X11Capture() : impl_(std::make_unique<Impl>()) {}

X11Capture::~X11Capture() {
    Close();
}

std::string X11Capture::WaylandSessionText() {
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    const char* sessionType = std::getenv("XDG_SESSION_TYPE");
    const bool wayland = (waylandDisplay != nullptr && waylandDisplay[0] != '\0') ||
                         (sessionType != nullptr && std::strcmp(sessionType, "wayland") == 0);
    if (!wayland) {
        return {};
    }
    return "This is a Wayland session. Halovane reads the screen through X11, and in a Wayland "
           "session X11 sees only the windows of X11 programs, not the desktop, so the lights "
           "would not follow the screen. For now Halovane needs an X11 session: log out, choose "
           "an X11 (Xorg) session at the login screen and start Halovane there.";
}

void X11Capture::Open(const X11CaptureOptions& options) {
    Close();
    if (std::string wayland = WaylandSessionText(); !wayland.empty()) {
        throw std::runtime_error(wayland);
    }
    const char* name = options.displayName;
    if (name == nullptr) {
        name = std::getenv("DISPLAY");
        if (name == nullptr || name[0] == '\0') {
            throw std::runtime_error(
                "There is no X display to read the screen from: the DISPLAY environment "
                "variable is not set. Start Halovane from within a graphical X11 session.");
        }
    }
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        throw std::runtime_error(Format(
            "Cannot open the X display \"%s\" to read the screen from. Check that the X server "
            "is running and that this user may connect to it (DISPLAY and XAUTHORITY).",
            name));
    }
    if (!Register(display, impl_.get())) {
        XCloseDisplay(display);
        throw std::runtime_error("Too many X displays are open for screen capture at once.");
    }
    XSetIOErrorExitHandler(display, OnXIOErrorExit, impl_.get());

    Impl& impl = *impl_;
    impl.display = display;
    impl.displayName = name;
    impl.connectionLost = false;
    impl.errorCount = 0;
    const int screen = DefaultScreen(display);
    if (std::string problem = PixelFormatProblem(display, screen); !problem.empty()) {
        Close();
        throw std::runtime_error(problem);
    }
    impl.root = RootWindow(display, screen);
    impl.visual = DefaultVisual(display, screen);
    impl.openedSize = {static_cast<std::uint32_t>(DisplayWidth(display, screen)),
                       static_cast<std::uint32_t>(DisplayHeight(display, screen))};
    impl.screenWidth = impl.openedSize.width;
    impl.screenHeight = impl.openedSize.height;
    impl.sharedMemoryUsable = options.sharedMemory && !EnvironmentFlag("HALO_X11_NO_SHM") &&
                              XShmQueryExtension(display) != False;
    // A resize of the screen arrives as a ConfigureNotify of the root window.
    XSelectInput(display, impl.root, StructureNotifyMask);
}

bool X11Capture::IsOpen() const {
    return impl_->display != nullptr;
}

bool X11Capture::ConnectionLost() const {
    return impl_->connectionLost;
}

halovane::ScreenSize X11Capture::GetScreenSize() const {
    return impl_->openedSize;
}

void X11Capture::Impl::ReleaseZone(Zone& zone, bool detach) {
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

void X11Capture::CreateZone(int zone, std::uint16_t width, std::uint16_t height) {
    Impl& impl = *impl_;
    if (impl.display == nullptr) {
        throw std::runtime_error(Format(
            "Cannot create the capture image of zone %d: the X display is not open.", zone + 1));
    }
    if (zone < 0 || zone >= kMaxZones || width == 0 || height == 0) {
        throw std::runtime_error(Format(
            "Cannot create a capture image of %u x %u pixels for zone %d: zones are numbered 1 "
            "to %d and need at least one pixel.",
            static_cast<unsigned>(width), static_cast<unsigned>(height), zone + 1, kMaxZones));
    }
    Impl::Zone& entry = impl.zones[zone];
    impl.ReleaseZone(entry, !impl.connectionLost);
    if (!(impl.sharedMemoryUsable && !impl.connectionLost &&
          impl.MakeSharedZone(entry, width, height))) {
        entry.segment = XShmSegmentInfo{};
        const std::size_t stride = kBytesPerPixel * width;
        try {
            entry.memory = std::make_unique<std::uint8_t[]>(stride * height);  // all black
        } catch (const std::bad_alloc&) {
            throw std::runtime_error(
                Format("Cannot create a capture image of %u x %u pixels for zone %d: not enough "
                       "memory.",
                       static_cast<unsigned>(width), static_cast<unsigned>(height), zone + 1));
        }
        entry.pixels = entry.memory.get();
        entry.stride = stride;
    }
    entry.width = width;
    entry.height = height;
    entry.blackFromRow = 0;
}

bool X11Capture::ZoneUsesSharedMemory(int zone) const {
    return zone >= 0 && zone < kMaxZones && impl_->zones[zone].image != nullptr;
}

// Both fetches leave the width x height pixels packed from the start of the zone's image,
// kBytesPerPixel * width bytes per row, as the server sends them.
bool X11Capture::Impl::FetchShared(Zone& zone, int x, int y, std::uint16_t width,
                                   std::uint16_t height) {
    // The server takes the rectangle's size from the image.
    zone.image->width = width;
    zone.image->height = height;
    const bool ok = XShmGetImage(display, root, zone.image, x, y, AllPlanes) != False;
    zone.image->width = zone.width;
    zone.image->height = zone.height;
    return ok;
}

// A GetImage request whose reply is read straight into the zone's memory: XGetImage and
// XGetSubImage would allocate an image for every call.
bool X11Capture::Impl::FetchWithGetImage(Zone& zone, int x, int y, std::uint16_t width,
                                         std::uint16_t height) {
    Display* dpy = display;  // the request macros name it
    xGetImageReq* req = nullptr;
    xGetImageReply rep;
    LockDisplay(dpy);
    GetReq(GetImage, req);
    req->drawable = root;
    req->x = static_cast<INT16>(x);
    req->y = static_cast<INT16>(y);
    req->width = width;
    req->height = height;
    req->planeMask = 0xFFFFFFFFu;  // all planes
    req->format = ZPixmap;
    bool ok = _XReply(dpy, reinterpret_cast<xReply*>(&rep), 0, xFalse) != 0;
    if (ok) {
        const std::size_t expected = kBytesPerPixel * width * height;
        if (static_cast<std::size_t>(rep.length) * 4 == expected) {
            _XReadPad(dpy, reinterpret_cast<char*>(zone.pixels), static_cast<long>(expected));
        } else {
            _XEatDataWords(dpy, rep.length);
            ok = false;
        }
    }
    UnlockDisplay(dpy);
    SyncHandle();
    return ok;
}

bool X11Capture::Impl::FollowScreenSize() {
    // The events were read along with the replies of earlier requests: no round trip here.
    bool changed = false;
    while (XEventsQueued(display, QueuedAlready) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ConfigureNotify && event.xconfigure.window == root) {
            const auto width = static_cast<std::uint32_t>(event.xconfigure.width);
            const auto height = static_cast<std::uint32_t>(event.xconfigure.height);
            changed = changed || width != screenWidth || height != screenHeight;
            screenWidth = width;
            screenHeight = height;
        }
    }
    return changed;
}

void X11Capture::Impl::ShowOnly(Zone& zone, std::uint16_t shownWidth, std::uint16_t shownHeight) {
    if (shownWidth != 0 && shownWidth < zone.width) {
        // Spread the packed rows to the image's stride, last row first so that no row is
        // overwritten before it has moved, and black out the rest of each row.
        const std::size_t packed = kBytesPerPixel * shownWidth;
        for (std::size_t row = shownHeight; row-- > 0;) {
            std::uint8_t* target = zone.pixels + row * zone.stride;
            std::memmove(target, zone.pixels + row * packed, packed);
            std::memset(target + packed, 0, zone.stride - packed);
        }
    }
    // The rows below the shown part: a fetch never writes them, so they need clearing only
    // when fewer rows are shown than before.
    if (shownWidth == 0) {
        shownHeight = 0;
    }
    if (shownHeight < zone.blackFromRow) {
        std::memset(zone.pixels + std::size_t{shownHeight} * zone.stride, 0,
                    static_cast<std::size_t>(zone.blackFromRow - shownHeight) * zone.stride);
    }
    zone.blackFromRow = shownHeight;
}

halo::PixelBlock X11Capture::Capture(int zone, std::uint16_t x, std::uint16_t y) {
    Impl& impl = *impl_;
    if (zone < 0 || zone >= kMaxZones || impl.zones[zone].pixels == nullptr) {
        return {nullptr, 0, 0, 0, halo::PixelFormat::Bgrx32};
    }
    Impl::Zone& entry = impl.zones[zone];
    const halo::PixelBlock block{entry.pixels, static_cast<std::ptrdiff_t>(entry.stride),
                                 entry.width, entry.height, halo::PixelFormat::Bgrx32};
    if (impl.connectionLost) {
        impl.ShowOnly(entry, 0, 0);
        return block;
    }

    impl.FollowScreenSize();
    // The size of the last rectangle that arrived; the image is left alone when none did, as
    // a failed copy on Windows leaves its bitmap.
    bool fetched = false;
    std::uint16_t fetchedWidth = 0;
    std::uint16_t fetchedHeight = 0;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        // Only the part on the screen is requested: a rectangle past the edge fails as a whole.
        std::uint16_t shownWidth = 0;
        std::uint16_t shownHeight = 0;
        if (x < impl.screenWidth && y < impl.screenHeight) {
            shownWidth = static_cast<std::uint16_t>(
                std::min<std::uint32_t>(entry.width, impl.screenWidth - x));
            shownHeight = static_cast<std::uint16_t>(
                std::min<std::uint32_t>(entry.height, impl.screenHeight - y));
        }
        if (shownWidth == 0 ||
            (entry.image != nullptr
                 ? impl.FetchShared(entry, x, y, shownWidth, shownHeight)
                 : impl.FetchWithGetImage(entry, x, y, shownWidth, shownHeight))) {
            fetched = true;
            fetchedWidth = shownWidth;
            fetchedHeight = shownHeight;
            // The packed rows lie within the first shownHeight rows.
            entry.blackFromRow = std::max(entry.blackFromRow, shownHeight);
        }
        // A resize that the server made before our request arrives ahead of its reply: the
        // rectangle was cut to the old size (or failed past the new edge), so read once more.
        if (impl.connectionLost || !impl.FollowScreenSize()) {
            break;
        }
    }
    if (fetched) {
        impl.ShowOnly(entry, fetchedWidth, fetchedHeight);
    }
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
    XCloseDisplay(impl.display);
    Unregister(&impl);
    impl.display = nullptr;
    impl.root = 0;
    impl.visual = nullptr;
    impl.openedSize = {0, 0};
    impl.screenWidth = impl.screenHeight = 0;
    impl.sharedMemoryUsable = false;
    impl.connectionLost = false;
}

}  // namespace halo::linux_layer
