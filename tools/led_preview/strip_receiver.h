#pragma once
// Reads the LED strips that the controllers other than the FTDI one receive, and hands each
// whole strip on as the zone colours it shows, so that the preview draws every output alike.
//
//   Adalight, AWA: a byte stream. A frame is "Ada" or "Awa", the LED count minus one (high,
//     low) and its check (high ^ low ^ 0x55), RGB per LED, and for AWA three check bytes over
//     the RGB bytes. A frame whose header or check bytes do not hold is dropped and the stream
//     hunts for the next magic word.
//   DDP: datagrams with a 10-byte header (offset and length of their data, the push flag on a
//     frame's last one). A strip is whole at the push.
//   WLED realtime (DNRGB): datagrams of [4, timeout, start index high, low, RGB...]. A strip is
//     whole when a packet reaches the strip's last LED.
//
// A zone's colour is the colour of its first LED; the LED map says where that is (the same
// config.txt as the program reads). Nothing is allocated while the receiver runs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/controller_text.h"
#include "link/led_map.h"
#include "link/serial_led_frames.h"
#include "tools/led_preview/frame_stream.h"

namespace halo::preview {

class StripReceiver {
  public:
    // `frameLength` is the FTDI frame's length the program works with ("Channels" + 1).
    StripReceiver(ControllerKind kind, const LedMap& map, std::uint8_t frameLength);

    // The next bytes of a serial stream.
    void Feed(std::span<const std::uint8_t> bytes, FrameSink& sink);
    // One datagram.
    void Datagram(std::span<const std::uint8_t> packet, FrameSink& sink);

    std::uint64_t Frames() const { return frames_; }
    std::uint64_t DroppedBytes() const { return dropped_; }
    std::uint64_t LostSync() const { return lostSync_; }
    std::size_t PendingBytes() const { return filled_; }

  private:
    void Push(std::uint8_t byte, FrameSink& sink);
    bool HeaderHolds() const;
    // The LED count of the serial frame whose header is in.
    std::size_t SerialLeds() const { return frame_[3] * 256u + frame_[4] + 1; }
    void Drop(std::size_t bytes);
    void FinishSerial(FrameSink& sink);
    void HandOn(std::size_t leds, FrameSink& sink);

    ControllerKind kind_;
    LedMap map_;
    std::uint8_t frameLength_;
    std::array<std::uint8_t, kSerialFrameCapacity> frame_{};  // the serial frame so far
    std::size_t filled_ = 0;
    std::size_t expected_ = 0;  // the serial frame's length once its header is in
    std::array<std::uint8_t, 3 * kMaxLeds> strip_{};
    std::size_t stripBytes_ = 0;  // of a network strip being put together
    std::array<std::uint8_t, FrameStream::kMaxColourBytes> colours_{};
    std::uint64_t frames_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t lostSync_ = 0;
};

}  // namespace halo::preview
