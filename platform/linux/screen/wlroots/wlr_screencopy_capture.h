#pragma once
// Reads one output of a wlroots compositor (sway, Hyprland, river...) through its screencopy
// protocol, zwlr_screencopy_manager_v1: the compositor copies what the output shows into
// shared-memory buffers that this object made.
//
// Which output: the one named by WlrScreencopyOptions::outputName (its wl_output / xdg_output
// name, as "HDMI-A-1"); without a name, the output at logical position 0,0 of the desktop, else
// the first one the compositor announces.
//
// The picture is the output in real pixels, as the person sees it: the buffer the compositor
// copies (the mode's size, whatever the output's scale) turned and mirrored back by the output's
// transform and read the right way up whatever its row order (y_invert). Size() is that
// picture's size when the source was opened: the buffer's, with width and height swapped for a
// quarter-turned output.
//
// Capturing never waits for the compositor. Whole-output copies go one after the other into two
// wl_shm buffers made when the source is opened (again only when the output's size changes): the
// start of each tick (BeginTick) reads what the compositor sent without blocking, takes a copy that
// has come, and asks for the next when one is needed; a copy that has not come stays pending while
// the zones keep the last good picture.
//
// What changed is learnt from damage probes: copies with damage of a one-pixel region of the
// output, a few always kept asked for. wlroots answers one only once something on the output
// changed, and says where on the whole output, whatever the region; copying one pixel costs it
// nothing. A whole-output copy is asked for only when that damage touched a zone, so an output
// that changes only away from the zones (a video in the middle) costs no whole copy. (While a
// copy is pending, wlroots composes every frame itself instead of showing a fullscreen window's
// buffer directly: that composition is what any capture costs the compositor.) A compositor
// whose first probe answers with damage inside the probe's region only, or that refuses the
// probe, is read with whole copies with damage instead; so is an output whose zones change on
// nearly every tick (a game), until the copies' damage leaves the zones alone again. A zone whose
// rectangle saw no damage since its last copy is not copied again and reports changed = false; the
// others copy their rectangle out of the newest picture into the zone's own image, made once when
// the zone is made: 4 bytes per pixel, blue, green, red and an unused byte
// (halo::PixelFormat::Bgrx32), rows top first, whatever the compositor's byte order (XRGB/ARGB or
// XBGR/ABGR). The part of a zone that lies outside the output reads as black. Nothing is allocated
// per tick by this code (libwayland allocates for each message it sends or receives).
//
// The output removed (unplugged): the source is Lost and says which monitor went away. The
// compositor gone (ended, or the connection broken) once the source is open: the loss goes to
// the program's handler (connection_loss.h), which ends the program; without one the source
// writes a line on stderr, is Lost and the zones read black.
//
// No Wayland header is included here.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "halovane/colour_pipeline.h"
#include "halovane/screen_capture.h"
#include "platform/linux/screen/between_ticks_watch.h"

namespace halo::linux_layer {

struct WlrScreencopyOptions {
    // The Wayland display to connect to (a socket name or path); nullptr takes the one named by
    // $WAYLAND_DISPLAY, or "wayland-0".
    const char* displayName = nullptr;
    // The output to read by its name; empty: the output at 0,0, else the first announced.
    std::string outputName;
    // The longest wait for the compositor while opening, in milliseconds: a compositor that is
    // starting, or changing its outputs, may take a while to answer. Captures never wait.
    int openWaitLimitMs = 3000;
};

// Thrown by Open when there is a compositor but it does not offer the screencopy protocol
// (GNOME and KDE do not): the desktop portal is the way to the screen there.
class ScreencopyNotOffered : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class WlrScreencopyCapture final : public halovane::ScreenCapture, public BetweenTicksWatch {
  public:
    // `options` are what Open() without arguments opens with. Open throws UnknownMonitor when
    // options.outputName names no output.
    explicit WlrScreencopyCapture(WlrScreencopyOptions options = {});
    ~WlrScreencopyCapture() override;  // Close()
    WlrScreencopyCapture(const WlrScreencopyCapture&) = delete;
    WlrScreencopyCapture& operator=(const WlrScreencopyCapture&) = delete;

    // Connects to the compositor, chooses the output and copies it once, to check that the
    // pixels can be read exactly. Throws ScreencopyNotOffered when the compositor lacks the
    // protocol, std::runtime_error with a text for the user when there is no compositor, no
    // output, no output of the wanted name (the text lists the names there are), a pixel format
    // this code cannot read, or the first copy fails. Opening again closes first.
    void Open(const WlrScreencopyOptions& options);
    void Open() override;
    bool IsOpen() const override;
    // True once the connection to the compositor has been lost; captures then read black.
    bool ConnectionLost() const;
    // The name of the output being read (empty when the compositor gives none).
    std::string OutputName() const;

    // The picture's size in real pixels as the person sees it, as it was when the source was
    // opened.
    halovane::ScreenSize Size() const override;

    // Makes zone `zone`'s image for the rectangle `place` of the output (its size at least
    // 1 x 1), all black. A zone made again lets go of its earlier image first. Throws
    // std::runtime_error when the source is not open, the zone number or a size is out of
    // range, or the memory cannot be had.
    void PrepareZone(int zone, const halo::ZoneRect& place) override;

    // The zone's rectangle of the newest copy, in the zone's image (Bgrx32, rows top first),
    // valid as ScreenCapture says (in fact until the next capture of the same zone or Close);
    // changed is false when that rectangle was not damaged since the zone's previous capture.
    // A zone that was never made gives a block without pixels.
    halovane::ZoneCapture CaptureZone(int zone) override;
    // Reads what the compositor sent without waiting, takes a copy that came and asks for the
    // next one when it is needed: the tick's zones are then read from the newest copy.
    void BeginTick() override;

    // Between ticks, while the damage probes tell what changes, the event loop watches the
    // connection: a probe's answer whose damage touched a zone asks for the whole copy at once,
    // and when that copy lands the loop is told a picture is waiting, so that a tick sends it
    // then instead of at its time. The watch goes on after news that touched no zone (a clock,
    // a video in the middle). Whole copies are asked at most once per tick period (from
    // TickPeriodIs): a copy wanted sooner is asked when the period is over (MsUntilCall), so
    // that a zone that keeps moving costs no more copies than the ticks would ask for.
    int WatchFd() const override;  // the connection's; -1 when not connected
    bool WatchUntilNextTick() override;
    WatchNews WatchedFdReadable() override;
    void TickPeriodIs(int periodMs) override;
    int MsUntilCall() const override;
    WatchNews CallTimeCame() override;

    // True once the output was removed, or the connection lost; LostText() says which.
    bool Lost() const override;
    std::string LostText() const override;

    // Releases the buffers, the zone images and the connection. Harmless when nothing is open.
    void Close() override;

    // What happened so far, for tests and reports: whole-output copies taken, copies the
    // compositor reported as failed, zone captures that copied pixels, ticks that found a copy
    // they asked for (the probe's or a whole one) still pending, and damage probes answered.
    struct Counts {
        std::uint64_t snapshots = 0;
        std::uint64_t failedCopies = 0;
        std::uint64_t zoneCopies = 0;
        std::uint64_t pendingTicks = 0;
        std::uint64_t probes = 0;
    };
    // Whether damage is learnt from the probe (true) or from whole copies with damage.
    bool ProbesDamage() const;
    Counts GetCounts() const;

    // The state behind the object; public only so that the protocol listeners can reach it.
    struct Impl;

  private:
    WlrScreencopyOptions options_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace halo::linux_layer
