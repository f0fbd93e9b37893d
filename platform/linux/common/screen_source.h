#pragma once
// Where Halovane's Linux window reads the screen from: an X11 display, a wlroots compositor's
// screencopy, or the desktop portal's screen cast. Each source keeps one image per capture zone,
// made when the zone is made and filled in place on every tick, so that a tick allocates nothing.
// Pixels are handed over as halo::PixelBlock rows; the part of a zone that lies outside the
// screen reads as black.

#include <cstdint>
#include <string>

#include "capture/colour_pipeline.h"
#include "capture/halovane_platform.h"

namespace halo::linux_layer {

class ScreenSource {
  public:
    // Zones are numbered 0 to kMaxZones - 1.
    static constexpr int kMaxZones = 14;

    virtual ~ScreenSource() = default;

    // Connects to the screen and checks that it can be read exactly. Throws std::runtime_error
    // with a text for the user when it cannot. Opening again closes first.
    virtual void Open() = 0;
    virtual bool IsOpen() const = 0;

    // The screen's size in pixels, as it was when the source was opened.
    virtual halovane::ScreenSize GetScreenSize() const = 0;

    // Makes zone `zone`'s image of width x height pixels (both at least 1). Throws
    // std::runtime_error when the source is not open, the zone number or a size is out of
    // range, or the memory cannot be had.
    virtual void CreateZone(int zone, std::uint16_t width, std::uint16_t height) = 0;

    // The screen rectangle at (x, y) of the zone's size, valid until the next Capture of any
    // zone or Close (a source may fill the next zones' images ahead). A zone that was never made
    // gives a block without pixels.
    virtual halo::PixelBlock Capture(int zone, std::uint16_t x, std::uint16_t y) = 0;

    // Releases every image and connection. Harmless when nothing is open.
    virtual void Close() = 0;

    // True while the source has no picture of the screen to give, for good: the user declined
    // to share the screen or stopped sharing it. The window then sends no frames (black ones
    // would put the lights out for no reason) and shows LostText() once.
    virtual bool Lost() const { return false; }
    virtual std::string LostText() const { return {}; }
};

}  // namespace halo::linux_layer
