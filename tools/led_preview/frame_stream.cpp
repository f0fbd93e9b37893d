#include "tools/led_preview/frame_stream.h"

#include <algorithm>

namespace halo::preview {

FrameStream::FrameStream(std::size_t colourBytes)
    : frameLength_(std::min(colourBytes, kMaxColourBytes) + 1) {}

void FrameStream::Feed(std::span<const std::uint8_t> bytes, FrameSink& sink) {
    for (const std::uint8_t byte : bytes) {
        Push(byte, sink);
    }
}

void FrameStream::Push(std::uint8_t byte, FrameSink& sink) {
    if (filled_ == frameLength_) {
        // A whole candidate waits for the byte after it.
        if (byte == kSyncByte) {
            HandOn(sink);
            frame_[0] = byte;
            Start(true, sink);
        } else {
            RejectCandidate(byte);
        }
        return;
    }
    if (filled_ == 0) {
        if (byte != kSyncByte) {
            DropOutOfStep(1);
            return;
        }
        frame_[0] = byte;
        Start(inStep_, sink);
        return;
    }
    frame_[filled_++] = byte;
    if (filled_ == frameLength_ && trusted_) {
        HandOn(sink);
    }
}

// frame_[0] holds a sync byte that starts a frame.
void FrameStream::Start(bool trusted, FrameSink& sink) {
    filled_ = 1;
    trusted_ = trusted;
    if (filled_ == frameLength_ && trusted_) {
        HandOn(sink);  // a frame without colour bytes
    }
}

void FrameStream::HandOn(FrameSink& sink) {
    ++frames_;
    filled_ = 0;
    inStep_ = true;
    sink.OnFrame(std::span<const std::uint8_t>(frame_.data() + 1, frameLength_ - 1));
}

void FrameStream::DropOutOfStep(std::uint64_t count) {
    dropped_ += count;
    if (inStep_) {
        inStep_ = false;
        ++lostSync_;
    }
}

// The byte after a whole candidate is not a sync byte, so the candidate's sync byte was colour
// data or noise. The hunt resumes at the candidate's next 0xFF, and `next` joins what is kept.
void FrameStream::RejectCandidate(std::uint8_t next) {
    std::size_t start = 1;
    while (start < frameLength_ && frame_[start] != kSyncByte) {
        ++start;
    }
    dropped_ += start;
    if (start == frameLength_) {
        filled_ = 0;
        ++dropped_;  // `next` is not a sync byte either
        return;
    }
    std::copy(frame_.begin() + static_cast<std::ptrdiff_t>(start),
              frame_.begin() + static_cast<std::ptrdiff_t>(frameLength_), frame_.begin());
    filled_ = frameLength_ - start;
    frame_[filled_++] = next;
    trusted_ = false;
}

}  // namespace halo::preview
