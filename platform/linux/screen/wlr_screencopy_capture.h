#pragma once
// Reads the screen of a wlroots compositor (sway, Hyprland, river...) through its screencopy
// protocol, zwlr_screencopy_manager_v1: the compositor copies what an output shows into
// shared-memory buffers that this object made.
//
// Each snapshot is a copy of the whole output into one of two wl_shm buffers made when the
// source is opened (again only when the output's size changes). A snapshot serves every zone
// once: the first capture of a zone that already read the current snapshot (the first zone of
// the next tick) takes the snapshot that was asked for at the previous one and asks for the
// next, into the other buffer, so that the compositor copies while the program waits for its
// timer. Each capture copies its zone's rectangle out of the snapshot into the zone's own image,
// made once when the zone is made: 4 bytes per pixel, blue, green, red and an unused byte
// (halo::PixelFormat::Bgrx32), rows top first, whatever the compositor's byte order (XRGB/ARGB
// or XBGR/ABGR) and row order (y_invert). The part of a zone that lies outside the output reads
// as black. Nothing is allocated per tick by this code (libwayland allocates for each message
// it sends or receives).
//
// With several outputs, the first one the compositor announces is read. A copy the compositor
// reports as failed, or one that does not come within the wait limit, leaves every zone image as
// the last good snapshot made it; once the connection to the compositor is lost (it ended or
// broke the protocol) the zones read black and a report goes to stderr. No wait lasts longer
// than the limit: the display's socket is polled with a deadline.
//
// No Wayland header is included here.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "capture/colour_pipeline.h"
#include "capture/screen_capture.h"

namespace halo::linux_layer {

struct WlrScreencopyOptions {
    // The Wayland display to connect to (a socket name or path); nullptr takes the one named by
    // $WAYLAND_DISPLAY, or "wayland-0".
    const char* displayName = nullptr;
    // The longest one wait for the compositor may last while capturing, in milliseconds.
    int waitLimitMs = 250;
    // The same while opening: a compositor that is starting, or changing its outputs, may take
    // longer to answer at first.
    int openWaitLimitMs = 3000;
};

// Thrown by Open when there is a compositor but it does not offer the screencopy protocol
// (GNOME and KDE do not): the desktop portal is the way to the screen there.
class ScreencopyNotOffered : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class WlrScreencopyCapture final : public halovane::ScreenCapture {
  public:
    // `outputName`: the wl_output name of the output to read (--monitor, "DP-1"); empty: the
    // default output. Open throws UnknownMonitor when no output carries the name.
    explicit WlrScreencopyCapture(std::string outputName = {});
    ~WlrScreencopyCapture() override;  // Close()
    WlrScreencopyCapture(const WlrScreencopyCapture&) = delete;
    WlrScreencopyCapture& operator=(const WlrScreencopyCapture&) = delete;

    // Connects to the compositor, finds its first output and copies it once, to check that the
    // pixels can be read exactly. Throws ScreencopyNotOffered when the compositor lacks the
    // protocol, std::runtime_error with a text for the user when there is no compositor, no
    // output, a pixel format this code cannot read, or the first copy fails. Opening again
    // closes first.
    void Open(const WlrScreencopyOptions& options);
    void Open() override { Open(WlrScreencopyOptions{}); }
    bool IsOpen() const override;
    // True once the connection to the compositor has been lost; captures then read black.
    bool ConnectionLost() const;

    // The output's size in pixels as its copies show it, as it was when the source was opened.
    halovane::ScreenSize Size() const override;

    // Makes zone `zone`'s image of width x height pixels (both at least 1), all black. A zone
    // made again lets go of its earlier image first. Throws std::runtime_error when the source
    // is not open, the zone number or a size is out of range, or the memory cannot be had.
    void PrepareZone(int zone, std::uint16_t width, std::uint16_t height) override;

    // Copies the output's rectangle at (x, y) of the zone's size from the latest snapshot into
    // the zone's image and returns its pixels (Bgrx32, rows top first), valid until the next
    // call for the same zone or Close. A zone that was never made gives a block without pixels.
    halovane::ZoneCapture CaptureZone(int zone, std::uint16_t x, std::uint16_t y) override;

    // Releases the buffers, the zone images and the connection. Harmless when nothing is open.
    void Close() override;

    // What happened so far, for tests and reports: snapshots taken, and copies that failed or
    // did not come in time.
    struct Counts {
        std::uint64_t snapshots = 0;
        std::uint64_t failedCopies = 0;
        std::uint64_t lateCopies = 0;
    };
    Counts GetCounts() const;

    // The state behind the object; public only so that the protocol listeners can reach it.
    struct Impl;

    // The output name given to the constructor.
    const std::string& WantedOutput() const { return wantedOutput_; }

  private:
    std::unique_ptr<Impl> impl_;
    std::string wantedOutput_;
};

}  // namespace halo::linux_layer
