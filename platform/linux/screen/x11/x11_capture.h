#pragma once
// Reads rectangles of the screen of an X11 display: one image per capture zone, made once at
// start-up and filled in place on every tick, so that capturing allocates nothing of its own
// (the X libraries allocate a small buffer for each reply they read).
//
// The images live in MIT-SHM shared memory where the X server can reach it, and in ordinary
// memory filled through GetImage requests where it cannot (a remote display, a server without
// the extension, a server in another IPC namespace). Pixels arrive as they sit in the screen's
// 24-bit TrueColor framebuffer, 4 bytes per pixel: blue, green, red and an unused byte
// (halo::PixelFormat::Bgrx32). The part of a zone that lies outside the screen reads as black.
//
// The zones are laid out on one monitor (x11_monitor.h: the RandR primary, the one named by
// --monitor, a Xinerama head or the whole screen): its size is the size reported, and a zone's
// X and Y are offsets from its top-left corner. A zone that reaches past the monitor reads what
// the screen shows there (another monitor), black beyond the screen. A RandR monitor that goes
// away while the source is open (unplugged, switched off) makes the source lost.
//
// No X11 header is included here: Xlib's macros (None, Bool, Status...) clash with Qt's.

#include <cstdint>
#include <memory>
#include <string>

#include "halovane/colour_pipeline.h"
#include "halovane/screen_capture.h"
#include "platform/linux/screen/between_ticks_watch.h"

namespace halo::linux_layer {

struct X11CaptureOptions {
    // The display to open; nullptr opens the one named by $DISPLAY.
    const char* displayName = nullptr;
    // Whether zones may use MIT-SHM images. Setting HALO_X11_NO_SHM=1 in the environment
    // turns them off as well; zones then use GetImage requests into ordinary memory.
    bool sharedMemory = true;
    // The RandR name of the monitor to lay the zones out on ("DP-1"); empty: the default choice.
    std::string monitor;
};

class X11Capture final : public halovane::ScreenCapture, public BetweenTicksWatch {
  public:
    // `monitor`: the RandR name of the monitor that Open() lays the zones out on; empty: the
    // default choice.
    explicit X11Capture(std::string monitor = {});
    ~X11Capture() override;  // Close()
    X11Capture(const X11Capture&) = delete;
    X11Capture& operator=(const X11Capture&) = delete;

    // The text that explains why X11 cannot read the screen in this session when it is a
    // Wayland session (WAYLAND_DISPLAY is set or XDG_SESSION_TYPE is "wayland"), where the
    // screen choice takes another source; empty otherwise.
    static std::string WaylandSessionText();

    // Connects to the display, checks that its screen can be read exactly and chooses the
    // monitor. Throws std::runtime_error with a text for the user when the session is a Wayland
    // session, when there is no display or it cannot be opened, and when the screen's colour
    // format is not 24-bit TrueColor with 32 bits per pixel; UnknownMonitor when no RandR
    // monitor carries the wanted name. Opening again closes first.
    void Open(const X11CaptureOptions& options);
    void Open() override;
    bool IsOpen() const override;
    // True once the connection to the X server has been lost (the server ended); captures
    // then read black. The loss was reported (connection_loss.h).
    bool ConnectionLost() const;

    // The chosen monitor's size in pixels, as it was when the display was opened.
    halovane::ScreenSize Size() const override;

    // True once the chosen RandR monitor is no longer listed; LostText() names it.
    bool Lost() const override;
    std::string LostText() const override;

    // Makes zone `zone`'s image for the rectangle `place` of the monitor, from its top-left
    // corner (its size at least 1 x 1). A zone made again lets go of its earlier image first.
    // Throws std::runtime_error when the display is not open, the zone number or a size is out
    // of range, or the memory cannot be had.
    void PrepareZone(int zone, const halo::ZoneRect& place) override;
    // Whether zone `zone` exists and uses a shared-memory image.
    bool ZoneUsesSharedMemory(int zone) const;

    // Starts a tick: takes in the events that came since the last one (a resize, a monitor
    // gone, the screen's damage) and asks the server at once for the rectangles of the zones
    // the core captures, so that the tick costs about one round trip. A request is sent only
    // for a zone whose image no longer shows its rectangle (see FollowsDamage).
    void BeginTick() override;
    // Copies the zone's rectangle of the screen into the zone's image and returns its pixels
    // (Bgrx32, rows top first), valid until the next capture of any zone or Close (the images
    // of the zones after it are being filled already). The part outside the screen reads as
    // black. When the copy fails (an X error), the image keeps what it held. A zone that was
    // never made gives a block without pixels. A zone whose copy was asked for at the start of
    // the tick waits for it; a zone captured a second time in one tick is read afresh. The
    // pixels are never older than the start of the tick.
    halovane::ZoneCapture CaptureZone(int zone) override;
    // The black-border lines are pictures as the zones are, followed by the same damage.
    bool ReadsBorderLines() const override { return true; }

    // Releases every image and shared-memory segment and closes the display. Harmless when
    // nothing is open.
    void Close() override;

    // Whether the server reports what is drawn on the screen (the DAMAGE extension): a zone the
    // screen drew nothing over since its last capture, at the same place, is then not copied
    // again and its capture says it did not change. Without it every capture copies.
    bool FollowsDamage() const;

    // Between ticks. A tick reads the connection once for the events that came since the
    // last one, a system call even when none came. While the screen stands still the event
    // loop can watch the connection instead, in the wait it makes anyway, and a tick then reads
    // only after the loop saw something arrive: WatchUntilNextTick() is true when the last read
    // found nothing, with damage followed; WatchedFdReadable() takes in what came and ends the
    // watch (the next tick reads again). A change drawn while watched is then seen as soon as
    // the loop sees the descriptor readable, as a tick's read would see it.
    int WatchFd() const override;  // the connection's; -1 when the display is not open
    bool WatchUntilNextTick() override;
    WatchNews WatchedFdReadable() override;

    // The rectangles asked of the server since the display was opened, for tests and
    // benchmarks.
    std::uint64_t CopiesAsked() const;

    // The state behind the object; public only so that the X error handlers can reach it.
    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
    std::string monitor_;
};

}  // namespace halo::linux_layer
