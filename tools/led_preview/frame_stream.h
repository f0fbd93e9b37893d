#pragma once
// Splits the byte stream that reaches the LED controller into frames.
//
// A frame is the sync byte 0xFF followed by a fixed number of colour bytes (42 for 14 zones):
// no length field, no checksum, no escaping. Colour bytes take every value 0 to 255, so a
// colour at full strength is 0xFF too, and a 0xFF byte is a sync byte only where a frame can
// start: between frames. Inside a frame every byte, 0xFF included, is colour data.
//
// The stream is in step once a frame has been confirmed. While it is, the byte after a frame
// must be 0xFF and starts the next frame, which is handed on as soon as its last colour byte
// arrives. Any other byte there means bytes were lost or added on the line: it is dropped, the
// stream is out of step and hunts for the next 0xFF. A 0xFF found while hunting (and the first
// one of all: the stream may be joined in the middle of a frame) may be a colour byte, so the
// frame it starts is a candidate only: it is handed on once the byte after it is 0xFF as well
// (the next frame's sync), which puts the stream in step. Otherwise the candidate's sync byte
// is dropped and the hunt goes on from the byte after it, through the candidate's own bytes.
//
// What the bytes alone cannot tell: a frame that lost bytes on the line is completed with the
// first bytes of the next frame and handed on before the loss shows (the stream then falls out
// of step and finds the frames again); and frames that repeat a 0xFF at the same colour
// position can be taken up at that position when the stream is joined mid-frame.
//
// Bytes may arrive in pieces of any size. Nothing is allocated while the stream runs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/frame_format.h"

namespace halo::preview {

using halo::kSyncByte;

// Receives each whole frame's colour bytes (the sync byte not included). The span is valid only
// during the call.
class FrameSink {
  public:
    virtual ~FrameSink() = default;
    virtual void OnFrame(std::span<const std::uint8_t> colours) = 0;
};

class FrameStream {
  public:
    // A frame's length is one byte on the sender's side, so a frame carries at most 254 colour
    // bytes after its sync byte.
    static constexpr std::size_t kMaxColourBytes = 254;

    // colourBytes above kMaxColourBytes count as kMaxColourBytes.
    explicit FrameStream(std::size_t colourBytes);

    // Takes the next bytes of the stream and hands every frame they complete to `sink`.
    void Feed(std::span<const std::uint8_t> bytes, FrameSink& sink);

    std::size_t ColourBytes() const { return frameLength_ - 1; }
    // Frames handed on so far.
    std::uint64_t Frames() const { return frames_; }
    // Bytes dropped because they belong to no frame.
    std::uint64_t DroppedBytes() const { return dropped_; }
    // How often the stream fell out of step.
    std::uint64_t LostSync() const { return lostSync_; }
    // Bytes held for a frame that is not yet whole or not yet confirmed.
    std::size_t PendingBytes() const { return filled_; }
    // True while the stream is in step.
    bool InStep() const { return inStep_; }

  private:
    void Push(std::uint8_t byte, FrameSink& sink);
    void Start(bool trusted, FrameSink& sink);
    void HandOn(FrameSink& sink);
    void DropOutOfStep(std::uint64_t count);
    void RejectCandidate(std::uint8_t next);

    std::size_t frameLength_;
    std::array<std::uint8_t, kMaxColourBytes + 1> frame_{};
    std::size_t filled_ = 0;  // bytes of frame_ in use; 0 between frames
    bool trusted_ = false;    // the frame in frame_ started where a frame had to start
    bool inStep_ = false;     // the next byte at a frame boundary must be a sync byte
    std::uint64_t frames_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t lostSync_ = 0;
};

}  // namespace halo::preview
