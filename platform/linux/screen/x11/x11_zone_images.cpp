// The zones' images of X11Capture: made once per zone in an MIT-SHM segment the X server writes
// into, or in ordinary memory filled from GetImage replies where it cannot, and laid out after a
// copy that covered only the part of the zone on the screen.

#include <cstring>
#include <memory>

#include "platform/linux/screen/x11/x11_capture_impl.h"

namespace halo::linux_layer {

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
    // another IPC namespace) comes back through the error handler: with xcb owning the event
    // queue, Xlib has xcb set its own requests' errors aside for it and hands them over in XSync.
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

void X11Capture::Impl::MakeZone(int zone, const halo::ZoneRect& place) {
    const std::uint16_t width = place.W;
    const std::uint16_t height = place.H;
    CheckZoneRequest(display != nullptr, "the X display is not open.", zone, width, height, true);
    // The XSyncs below read the connection and leave its events in xcb's queue, where a watch
    // of the connection does not see them: the next tick reads again, watched or not.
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
    entry.x = place.X;
    entry.y = place.Y;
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

}  // namespace halo::linux_layer
