#pragma once
// The words of the capture code, in code, comments and test names:
//   tick          one run of the frame timer: the core begins a tick (BeginTick), captures its
//                 zones and sends one frame. Never "pass".
//   frame         only the bytes sent to the LED controller in a tick (link/frame_format.h). A
//                 compositor's and PipeWire's frames are named for what they are: a
//                 ScreencopyFrame, a VideoBuffer.
//   zone          one of the 14 screen rectangles whose colour one slot of a frame carries.
//   zone picture  the pixels a source reads for a zone (ZoneCapture::pixels); not "bitmap",
//                 "image" or "block" where the zone's pixels are meant.
//   screen copy   a whole-output copy a compositor makes for us (wlroots screencopy).
//   damage        what a display server, a compositor or a video stream says was drawn over
//                 since an earlier moment; a zone no damage touched is not read again.
//   lost          a source that has no picture of the screen any more, for good (Lost()): the
//                 monitor went away, the user stopped sharing. A broken connection to the X
//                 server or the Wayland compositor ends the program instead (on Linux:
//                 platform/linux/screen/connection_loss.h); a screen cast that the desktop or
//                 PipeWire ended comes back by itself (screen_recovery.h).
//
// What Halovane's tick needs of a screen: open it and know its size, prepare one picture per
// zone at its place, capture the zone's rectangle into its picture, say when the picture is gone
// for good, and close. One implementation per source: GDI on Windows; X11, wlroots screen copies
// and the desktop portal on Linux; the tests' fake. A source that can get a lost picture back also
// offers a ScreenRecovery (screen_recovery.h); one that is watched between ticks on Linux, the
// Linux window's BetweenTicksWatch.
//
// A source reads one screen. Its size is that screen's, and a zone's X and Y are offsets from
// the screen's top-left pixel; a source told to read one monitor of several gives that
// monitor's size and offsets from its corner, whatever its rotation or scale, as the user sees
// it. Capturing never waits on a compositor: a source whose newest picture is not ready gives
// its last good one.

#include <cstdint>
#include <string>

#include "halovane/colour_pipeline.h"
#include "halovane/zone_layout.h"

namespace halovane {

// Black-border following reads a few lines across the screen as pictures of their own, numbered
// after the zones (halo::ZoneCount to kCapturePictures - 1): columns of 1 x height pixels and
// rows of width x 1, prepared and captured as zones are, under the same rules (`changed` says
// whether the screen drew over the line). Only a source whose ReadsBorderLines() is true is
// given them.
inline constexpr int kBorderLines = 10;
inline constexpr int kCapturePictures = static_cast<int>(halo::ZoneCount) + kBorderLines;

struct ScreenSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// One zone's capture.
struct ZoneCapture {
    // The zone picture: rows top first, in the format the block states (3-byte blue-green-red,
    // or 4-byte blue-green-red-unused or red-green-blue-unused). It may lie in the source's own
    // picture of the screen rather than in a copy. Valid until the next capture of any zone,
    // EndTick, BeginTick or Close (a source may keep it longer, never shorter), also when
    // `changed` is false: the core reads it again when the adjustments have changed.
    halo::PixelBlock pixels;
    // False when the source knows the zone's pixels are the same as at its previous capture
    // of this zone (nothing on the screen drew over its rectangle since). The core then reuses
    // the colour it worked out from them, as long as the adjustments are the same, without
    // reading the pixels. True when in doubt; a zone's first capture after it is made is true.
    bool changed = true;
    // False while the source has no picture of the screen to read the zone from: none has come
    // since it was opened, since a cast came back by itself or was shared again, or since the
    // zone was made again. `pixels` then show nothing of the screen, and the core sends no
    // colour worked out from them.
    bool pictured = true;
};

class ScreenCapture {
  public:
    virtual ~ScreenCapture() = default;

    // Opens the screen. Throws std::runtime_error with a text for the user when it finds that
    // the screen cannot be read; a source that can only tell later (GDI without the desktop's
    // device context) opens and fails in PrepareZone instead. Opening an open source closes it
    // first.
    virtual void Open() = 0;
    virtual bool IsOpen() const = 0;
    // The screen's size in pixels, as it was when the source was opened.
    virtual ScreenSize Size() const = 0;

    // Makes zone `zone`'s picture (0 to halo::ZoneCount - 1, slot order) of the screen
    // rectangle `place`: X and Y its top-left corner, from the screen's, W and H its size, both
    // at least 1. The place holds until the zone is made again (the zones laid out anew); a zone
    // made again lets go of its earlier picture. Throws std::runtime_error with the text for the
    // user's box when the source cannot provide it.
    virtual void PrepareZone(int zone, const halo::ZoneRect& place) = 0;

    // Starts a tick: called once before the tick's zones are captured. A source that reads
    // the screen in one piece per tick (a compositor's screen copy, a PipeWire buffer) takes
    // its picture here, and every zone captured until the next call comes from that picture.
    virtual void BeginTick() {}
    // Ends the tick: the core reads none of its zone pictures any more. A source that hands out
    // its own picture's memory may let it go from here on (to the compositor or PipeWire).
    virtual void EndTick() {}

    // The zone's rectangle of the screen, at the place it was prepared for. The part outside the
    // screen reads as black. A zone that was never prepared gives a block without pixels.
    virtual ZoneCapture CaptureZone(int zone) = 0;

    // Whether the source takes the border lines' pictures (kBorderLines above).
    virtual bool ReadsBorderLines() const { return false; }

    // True while the source has no picture of the screen to give, for good: the user declined
    // to share the screen or stopped sharing it. LostText() then says why, for the user.
    virtual bool Lost() const { return false; }
    virtual std::string LostText() const { return {}; }

    // Releases every picture and connection. Harmless when nothing is open.
    virtual void Close() = 0;
};

// The text of the box when zone `zone`'s picture of width x height pixels cannot be made.
std::string ZonePictureFailureText(int zone, std::uint16_t width, std::uint16_t height);

}  // namespace halovane
