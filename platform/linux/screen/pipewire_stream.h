#pragma once
// Receives a video stream from PipeWire (a screen cast that the desktop portal set up, or any
// video node of a PipeWire daemon) and keeps its latest complete frame, ready to be read in
// rectangles by the window thread.
//
// PipeWire runs its own thread (a pw_thread_loop). Formats with 4 bytes per pixel in memory are
// accepted: BGRx, BGRA, RGBx and RGBA, in buffers of ordinary or shared (memfd) memory, never
// DMA-BUF. Every frame is copied on PipeWire's thread into a frame buffer made when the format is
// negotiated, as blue, green, red and the stream's fourth byte (red and blue are swapped while
// copying the RGB orders), and the buffer then trades places, under a lock, with the one the window
// thread reads. Reading a rectangle copies it under that lock, so reading never allocates and never
// sees a half-written frame. Before the first frame everything reads black.
//
// No PipeWire header is included here.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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
    // The number of complete frames received so far.
    std::uint64_t FrameCount() const;

    // True once the stream has ended: the node went away (the producer stopped, or the user
    // stopped sharing the screen), the connection to the daemon broke, or the stream failed.
    // The last frame stays readable.
    bool Ended() const;
    // What ended it, for standard error; empty while it runs.
    std::string EndReason() const;

    // Copies the width x height pixels at (x, y) of the latest frame into `pixels` (rows of
    // `stride` bytes, 4 bytes per pixel: blue, green, red and the stream's fourth byte, which
    // nothing reads). What lies outside the frame, and
    // everything before the first frame, reads black. Allocates nothing.
    void CopyRect(std::uint32_t x, std::uint32_t y, std::uint16_t width, std::uint16_t height,
                  std::uint8_t* pixels, std::size_t stride) const;

    // Stops the stream and disconnects. Harmless when nothing is open.
    void Close();

    // The state shared with PipeWire's thread; public only for its callbacks.
    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace halo::linux_layer
