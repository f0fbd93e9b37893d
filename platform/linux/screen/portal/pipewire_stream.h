#pragma once
// Receives a video stream from PipeWire (a screen cast that the desktop portal set up, or any
// video node of a PipeWire daemon) and keeps its newest complete picture, ready to be read in
// rectangles by the window thread.
//
// PipeWire runs its own thread (a pw_thread_loop). Formats with 4 bytes per pixel in memory are
// accepted: BGRx, BGRA, RGBx and RGBA, in buffers of ordinary or shared (memfd) memory, never
// DMA-BUF. Nothing of a frame is copied when it arrives: the stream keeps the newest buffer it
// was sent and gives the one before back to the producer. A tick's zones are averaged where they
// lie in the buffer the tick pinned (ReadZone), in the buffer's own pixel order; copies
// (CopyRect, CopyZone) convert to blue, green, red and the fourth byte on the way. Taking a
// buffer and reading one share a lock, so a buffer is never read after it was given back, and
// the lock is held by PipeWire's thread only for the swap: reading never waits for a frame,
// never allocates, and never sees a half-taken buffer. Each buffer's
// chunk (offset, stride, size) is checked against its memory once when it is taken; a buffer
// that does not hold a whole picture is given straight back.
//
// The producer's video damage (SPA_META_VideoDamage), when it sends it, tells which zones can
// have changed since each zone was last read; a producer that sends none changes every zone
// with every buffer. When buffers stop coming (a compositor that does not draw), the newest one
// stays kept and the zones read "unchanged".
//
// The pieces: pipewire_params.h (the formats read and the parameters asked for),
// pipewire_kept_picture.h (the kept picture and the zones' change records), and
// pipewire_stream.cpp (the thread loop, the connection, the node and the stream's life cycle).
//
// No PipeWire header is included here.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/linux/screen/portal/pipewire_kept_picture.h"

namespace halo::linux_layer {

struct PipeWireTarget {
    // A connection to the PipeWire daemon (OpenPipeWireRemote of the portal), which the stream
    // takes over and closes; -1 connects to the user's daemon ($PIPEWIRE_REMOTE, or pipewire-0
    // in $XDG_RUNTIME_DIR).
    int fd = -1;
    // The video node to read.
    std::uint32_t nodeId = 0xFFFFFFFFu;
    // When not empty, the node is found by its node.name instead (waiting for it to appear).
    std::string nodeName;
};

class PipeWireStream {
  public:
    // The node.name of the stream's own node.
    static constexpr const char* kNodeName = "halovane-screen";

    PipeWireStream();
    ~PipeWireStream();  // Close()
    PipeWireStream(const PipeWireStream&) = delete;
    PipeWireStream& operator=(const PipeWireStream&) = delete;

    // Connects to the daemon and asks for the node's video. Throws std::runtime_error with a
    // text for the user when the daemon cannot be reached or a named node does not appear within
    // `lookupTimeout`. Opening again closes first; the fd is closed also when opening fails.
    void Open(const PipeWireTarget& target,
              std::chrono::milliseconds lookupTimeout = std::chrono::seconds(5));
    bool IsOpen() const;

    // Waits at most `timeout` for the video format to be agreed on; true once it is. False at
    // once when the stream has ended.
    bool WaitForFormat(std::chrono::milliseconds timeout) const;
    // Waits at most `timeout` for a frame after the `after`-th (FrameCount() > after).
    bool WaitForFrame(std::uint64_t after, std::chrono::milliseconds timeout) const;

    struct Format {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        // "BGRx", "BGRA", "RGBx", "RGBA", or "" before the format is agreed on.
        const char* name = "";
    };
    Format CurrentFormat() const;
    // The node the stream reads (found by name, or as given).
    std::uint32_t NodeId() const;
    // The number of complete pictures received so far.
    std::uint64_t FrameCount() const;

    // True once the stream has ended: the node went away (the producer stopped, or the user
    // stopped sharing the screen), the connection to the daemon broke, or the stream failed.
    // The zones keep their last pixels.
    bool Ended() const;
    // Whether the PipeWire daemon went away (it ended or was restarted) since the stream was
    // opened: then the stream ends too, but not because its producer or the portal ended it.
    bool DaemonGone() const;
    // What ended it, for standard error; empty while it runs.
    std::string EndReason() const;

    // Copies the width x height pixels at (x, y) of the newest picture into `pixels` (rows of
    // `stride` bytes, 4 bytes per pixel: blue, green, red and the stream's fourth byte, which
    // nothing reads). What lies outside the picture, and everything while no picture is kept,
    // reads black. Allocates nothing.
    void CopyRect(std::uint32_t x, std::uint32_t y, std::uint16_t width, std::uint16_t height,
                  std::uint8_t* pixels, std::size_t stride) const;

    // The same for zone `zone` (0 to halo::ZoneCount - 1), whose `pixels` keep what its previous
    // copy put there: copies only when the rectangle can show something else than at the zone's
    // previous copy, and says whether it copied. It copies the first time, when the rectangle
    // moved or changed size, when a buffer without damage information or of another size or
    // format came since, and when a buffer's damage touched the rectangle; it does not when no
    // buffer came, when the damage stayed away from the rectangle, or when no picture is kept
    // after one was (the zone keeps its last good pixels). Allocates nothing, never waits for a
    // frame.
    bool CopyZone(int zone, std::uint32_t x, std::uint32_t y, std::uint16_t width,
                  std::uint16_t height, std::uint8_t* pixels, std::size_t stride);

    // Starts a tick: the newest picture becomes the one every CopyZone and CopyRect of the tick
    // reads, and stays held (never given back to the producer) until the next tick begins, also
    // when newer buffers arrive meanwhile. Without any tick begun, copies read the newest
    // picture. Allocates nothing; waits only for PipeWire's thread to finish taking a buffer.
    void BeginTick();

    // Ends the tick's reading of the pinned picture's memory (ReadZone); the next BeginTick and
    // Close end it too. Until then PipeWire cannot take the picture's buffer away.
    void EndTick();

    // The zones as a tick reads them. MakeZone makes zone `zone`'s image for the rectangle
    // `place` of the picture (throws std::runtime_error with the user's text when the memory
    // cannot be had); ReadZone reads that rectangle of the tick's picture: where it lies in the
    // pinned buffer (Bgrx32 or Rgbx32, the buffer's own stride), valid until the tick ends, or in
    // the zone's image when it reaches past the picture's edge, when no tick has begun, or over a
    // sleep. `changed` as CopyZone tells it; `pictured` false while there is no picture to read
    // it from (none came since the stream opened, or since the zone was made or forgotten).
    // Allocates nothing, never waits for a frame.
    void MakeZone(int zone, const halo::ZoneRect& place);
    ZoneRead ReadZone(int zone);

    // Zone `zone`'s pixels no longer hold what its previous copy put there (it has a new
    // image): its next copy copies.
    void ForgetZone(int zone);
    // Lets go of the zones' images (Close keeps them).
    void DropZones();

    // The machine goes to sleep: every buffer held goes back to the producer, and until Resume
    // every one that comes goes straight back, its zones' rectangles kept in the zones' images;
    // after the wake the zones read those until a new picture comes.
    void Suspend();
    void Resume();

    // Stops the stream and disconnects. Harmless when nothing is open.
    void Close();

    // The state shared with PipeWire's thread; public only for its callbacks.
    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace halo::linux_layer
