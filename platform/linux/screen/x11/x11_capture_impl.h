#pragma once
// The state behind X11Capture, shared by the files that each hold one of its jobs:
//   x11_display.cpp         opening the display (and closing a lost one) and its pixel format;
//   x11_error_trap.cpp      the process-wide X error trap;
//   x11_events.cpp          the display's events: resizes, damage, errors, the monitor;
//   x11_zone_images.cpp     the zones' images, in MIT-SHM segments or ordinary memory;
//   x11_zone_requests.cpp   a tick's copies: asked for together and collected;
//   x11_damage.cpp          the screen's damage: which zones the screen drew over;
//   x11_capture.cpp         the ScreenCapture itself.
// Private to those files (and their tests): it includes the X headers that the public header
// keeps out. The X11 source's library alone defines HALO_X11_SOURCE_PRIVATE.
#ifndef HALO_X11_SOURCE_PRIVATE
#error "x11_capture_impl.h is private to the X11 source (platform/linux/screen/x11)"
#endif

#include <sys/ipc.h>
#include <sys/shm.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/linux/screen/x11/x11_capture.h"
#include "platform/linux/screen/x11/x11_monitor.h"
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

namespace halo::linux_layer {

struct X11Capture::Impl {
    // A copy of a zone's rectangle asked of the server and not yet collected.
    struct Request {
        bool active = false;
        // False when the rectangle lies wholly off the screen: nothing was sent.
        bool sent = false;
        unsigned int sequence = 0;  // the xcb cookie's
        // The part on the screen that was asked for, cut to the screen size below, and where it
        // lies in the zone's image (not at 0, 0 only for a zone reaching past the screen's top
        // or left edge).
        std::uint16_t shownLeft = 0;
        std::uint16_t shownTop = 0;
        std::uint16_t shownWidth = 0;
        std::uint16_t shownHeight = 0;
        std::uint32_t screenWidth = 0;
        std::uint32_t screenHeight = 0;
        // The image already holds the zone's rectangle as the screen shows it now: nothing was
        // sent and nothing is waited for.
        bool kept = false;
    };

    // What a zone's image holds, for telling by the screen's damage whether it is still what
    // the screen shows.
    struct Held {
        // The screen rectangle asked for (0 x 0 for a zone off the screen), whether the image
        // holds that copy complete, and whether the screen drew over it since it was asked for.
        ZoneChange change;
        // The screen size its rectangle was cut to.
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
        // The zone's place on the monitor, from PrepareZone, and whether the core captured it
        // since: the tick's start asks ahead only for zones the core reads.
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        bool captured = false;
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
    std::array<Zone, halovane::kCapturePictures> zones;  // the zones, then the border lines
    // The DAMAGE object that gathers what is drawn on the root window, 0 when the server has no
    // DAMAGE extension (every capture then copies its zone), and the type of its events.
    std::uint32_t damage = 0;
    std::uint8_t damageEventType = 0;
    // An event loop watches the connection and has not seen it readable since
    // (WatchUntilNextTick): a tick then leaves it unread.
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
    // Sends the request that copies the zone's rectangle, cut to the screen, into its image:
    // an MIT-SHM GetImage into the shared image, or a GetImage whose reply carries the pixels.
    // Nothing is waited for.
    void Send(Zone& zone);
    // Starts a tick's copies: drops the requests left over from the tick before and asks for
    // the rectangle of every zone the core captures.
    void SendTick();
    // Waits for the zone's request and completes it; false when no rectangle arrived (an X
    // error, a lost connection).
    bool Collect(Zone& zone);
    // Lets go of the zone's request without waiting for it.
    void Drop(Zone& zone);
    // Notices a connection that xcb found broken, as Xlib's I/O error handler would.
    void CheckConnection();
    // How TakeEvents finds the events: those xcb has read along with the replies collected
    // so far, or those and whatever else the connection holds.
    enum class EventReading { QueuedOnly, FromConnection };
    // Takes in the events: the screen's resizes (and so a possible change of the monitors), its
    // damage, and the X errors of our xcb requests nobody waits for, counted as the error handler
    // counts the others. Every event of the display comes through here: xcb owns the queue.
    void TakeEvents(EventReading reading);
    void TakeEvent(const xcb_generic_event_t& event);
    void TakeScreenSize(std::uint32_t width, std::uint32_t height);
    // After a change of the layout, whether the chosen RandR monitor is still listed: one look
    // at the monitor list, never on a tick without a change.
    void CheckMonitor();
    // Makes zone `zone`'s image (PrepareZone without the report).
    void MakeZone(int zone, const halo::ZoneRect& place);
    // Completes a fetch of the request's shownWidth x shownHeight pixels, packed at the start of
    // the zone's image (0 x 0: nothing fetched): rows at their stride from the place
    // shownLeft, shownTop, black everywhere else.
    void SpreadFetchedPart(Zone& zone, const Request& shown);

    // Makes the DAMAGE object on the root window, when the server has the extension.
    void StartDamage();
    // Marks the zones whose rectangles a damage event's area touches.
    void TakeDamage(const xcb_damage_notify_event_t& notify);
    // Notes, before the zone's copy is sent, the screen rectangle it asks for (the part on the
    // screen, from screenLeft, screenTop); first subtracts the damage gathered so
    // far when a damage event was taken since the last subtraction, so that whatever is drawn
    // after it is reported again.
    void BeforeCopy(Zone& zone, std::int32_t screenLeft, std::int32_t screenTop,
                    std::uint16_t shownWidth, std::uint16_t shownHeight);
    // Whether the zone's image already shows its rectangle: the copy is complete, the screen
    // kept its size and drew nothing over the rectangle since.
    bool StillShows(const Zone& zone) const;
    // Asks for the zone's rectangle, or marks the request kept when the image still shows it.
    void Ask(Zone& zone);

    // Open's steps: takes screen `number` of the display, then the chosen monitor on it.
    void TakeScreen(int number);
    void TakeMonitor(const X11Monitor& monitor);

    // CaptureZone's steps. Asks for the zone's rectangle unless the tick's start did, and notes
    // that the core captures the zone.
    void AskUnlessAsked(Zone& zone);
    // Takes a request kept since the tick began; true when the image still shows the zone.
    bool TakeKept(Zone& zone);
    // Waits for the zone's copy, once more after a resize, and shows what arrived.
    void Fetch(Zone& zone);
};

// The error trap (x11_error_trap.cpp).
// Reports the loss of the impl's connection, once (connection_loss.h).
void ReportLostConnection(X11Capture::Impl& impl);
// Routes the display's errors to `impl`; false when too many displays are open.
bool RegisterDisplay(Display* display, X11Capture::Impl* impl);
void UnregisterDisplay(const X11Capture::Impl* impl);

// The display (x11_display.cpp).
// Why a screen's pixels cannot be read exactly as blue, green, red bytes; empty when they can.
std::string PixelFormatProblem(Display* display, int screen);
// The display the options name, or else the one $DISPLAY names; throws when neither names one.
const char* ChosenDisplayName(const char* displayName);
// Opens the display with its errors going to `impl`; throws when it cannot.
Display* OpenRegisteredDisplay(const char* name, X11Capture::Impl* impl);
// Closes a display whose connection is lost, without Xlib's complaints on stderr.
void CloseLostDisplay(Display* display);

}  // namespace halo::linux_layer
