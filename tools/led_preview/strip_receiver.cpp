/*
 * Turns LED controller output back into one colour per zone. Serial bytes pass one at a time
 * through Push: HeaderHolds checks each header byte as it lands, the header fixes the frame's
 * length, and at that length FinishSerial moves the RGB bytes into strip_ (after the AWA check).
 * Datagrams write into strip_ directly. Both paths end in HandOn, which picks each zone's colour
 * and passes it to the sink; discarded bytes are counted as dropped.
 */
#include "tools/led_preview/strip_receiver.h"

#include <algorithm>

#include "link/ddp_packets.h"
#include "link/serial_led_frames.h"
#include "link/wled_packets.h"

namespace halo::preview {

namespace {

constexpr std::uint8_t kMagicSecond[] = {'d', 'w'};  // Adalight, AWA

}  // namespace

StripReceiver::StripReceiver(ControllerKind kind, const LedMap& map, std::uint8_t frameLength)
    : kind_(kind), map_(map), frameLength_(frameLength) {}

void StripReceiver::Feed(std::span<const std::uint8_t> bytes, FrameSink& sink) {
    for (const std::uint8_t byte : bytes) {
        Push(byte, sink);
    }
}

bool StripReceiver::HeaderHolds() const {
    // Picks 'w' for AWA and 'd' for Adalight, as the second magic byte.
    const std::uint8_t second = kMagicSecond[kind_ == ControllerKind::Awa ? 1 : 0];
    // Only the byte just stored is checked, since the bytes before it already passed. For a count
    // of 20 LEDs (0x00, 0x13) the check byte must be 0x00 ^ 0x13 ^ 0x55 = 0x46, and 20 must not
    // exceed kMaxLeds.
    switch (filled_) {
        case 1:
            return frame_[0] == 'A';
        case 2:
            return frame_[1] == second;
        case 3:
            return frame_[2] == 'a';
        case 6:
            return frame_[5] == (frame_[3] ^ frame_[4] ^ 0x55) &&
                   frame_[3] * 256u + frame_[4] + 1 <= kMaxLeds;
        default:
            return true;
    }
}

void StripReceiver::Drop(std::size_t bytes) {
    // A lost sync is counted only when bytes are really discarded. The frame is reset either way,
    // so the next Push starts again at frame_[0].
    if (bytes != 0) {
        dropped_ += bytes;
        ++lostSync_;
    }
    filled_ = 0;
    expected_ = 0;
}

void StripReceiver::Push(std::uint8_t byte, FrameSink& sink) {
    frame_[filled_++] = byte;
    if (!HeaderHolds()) {
        // The bytes before this one belong to no frame; this one may start the next.
        Drop(filled_ - 1);
        // Keeping a failing 'A' resyncs on "AAda": the second 'A' fails as the second byte, the
        // first is dropped, and the second becomes byte 0 of the frame.
        if (byte == 'A') {
            frame_[filled_++] = byte;
        } else {
            ++dropped_;
        }
        return;
    }
    // expected_ stays 0 until the header is complete, so the check below cannot fire early. For an
    // Adalight frame of 20 LEDs it becomes the header size plus 60.
    if (filled_ == kSerialHeaderSize) {
        expected_ = kSerialHeaderSize + 3 * SerialLeds() +
                    (kind_ == ControllerKind::Awa ? kAwaCheckSize : 0);
    }
    if (expected_ != 0 && filled_ == expected_) {
        FinishSerial(sink);
    }
}

void StripReceiver::FinishSerial(FrameSink& sink) {
    const std::size_t leds = SerialLeds();
    std::copy_n(frame_.begin() + kSerialHeaderSize, 3 * leds, strip_.begin());
    if (kind_ == ControllerKind::Awa) {
        // The check bytes as the sender makes them, from the strip received.
        std::array<std::uint8_t, 3> sent{};
        std::copy_n(frame_.begin() + static_cast<std::ptrdiff_t>(expected_ - kAwaCheckSize),
                    kAwaCheckSize, sent.begin());
        WriteAwaFrame(strip_.data(), leds, frame_.data());
        // A mismatch drops the whole frame as a lost sync, and nothing is handed on.
        if (!std::equal(sent.begin(), sent.end(),
                        frame_.begin() + static_cast<std::ptrdiff_t>(expected_ - kAwaCheckSize))) {
            Drop(expected_);
            return;
        }
    }
    // The reset comes before HandOn, so the next byte starts a new frame.
    filled_ = 0;
    expected_ = 0;
    HandOn(leds, sink);
}

void StripReceiver::Datagram(std::span<const std::uint8_t> packet, FrameSink& sink) {
    if (kind_ == ControllerKind::Ddp && packet.size() >= kDdpHeaderSize) {
        // The offset is big-endian in bytes 4 to 7 and the length in bytes 8 and 9. Packets are
        // taken only in order: offsets 0 and 300, each with 300 bytes, gather 600 bytes.
        const std::size_t offset = (std::size_t{packet[4]} << 24) | (std::size_t{packet[5]} << 16) |
                                   (std::size_t{packet[6]} << 8) | packet[7];
        const std::size_t length = (std::size_t{packet[8]} << 8) | packet[9];
        if (offset == 0) {
            stripBytes_ = 0;
        }
        if (offset == stripBytes_ && kDdpHeaderSize + length <= packet.size() &&
            offset + length <= strip_.size()) {
            std::copy_n(packet.data() + kDdpHeaderSize, length, strip_.begin() + offset);
            stripBytes_ += length;
        } else {
            dropped_ += packet.size();
        }
        // On the push flag, the strip gathered so far is handed on as whole LEDs. After 600 bytes
        // that is 200 LEDs, even if a packet was dropped before.
        if ((packet[0] & 0x01) != 0) {
            HandOn(stripBytes_ / 3, sink);
        }
        return;
    }
    if (kind_ == ControllerKind::Wled && packet.size() >= kWledHeaderSize && packet[0] == 4) {
        const std::size_t first = (std::size_t{packet[2]} << 8) | packet[3];
        // The length is clipped to the room left in strip_ after LED `first`.
        const std::size_t length = std::min(packet.size() - kWledHeaderSize,
                                            strip_.size() - std::min(3 * first, strip_.size()));
        std::copy_n(packet.data() + kWledHeaderSize, length, strip_.begin() + 3 * first);
        // With 100 LEDs in the map, a packet that starts at LED 50 and carries 150 bytes ends at
        // 100, which completes the strip.
        const std::size_t end = first + length / 3;
        if (end >= TotalLeds(map_)) {
            HandOn(end, sink);
        }
        return;
    }
    // A datagram of the wrong kind, or one too short for its header, counts as dropped as a whole.
    dropped_ += packet.size();
}

void StripReceiver::HandOn(std::size_t leds, FrameSink& sink) {
    // Each zone the frame carries shows its first LED; a zone without LEDs shows black.
    const std::size_t colourBytes = frameLength_ == 0 ? 0 : frameLength_ - 1u;
    // Clearing first leaves black for zones beyond the LEDs received.
    colours_.fill(0);
    std::size_t led = 0;
    // `led` walks the strip zone by zone. With counts 3, 0, 2, zone 0 takes LED 0, zone 1 stays
    // black, and zone 2 takes LED 3.
    for (std::size_t zone = 0; zone < ZonesCarried(frameLength_); ++zone) {
        const std::uint32_t count = LedsOfZone(map_, zone, frameLength_);
        for (std::size_t channel = 0; channel < 3 && count != 0 && led < leds; ++channel) {
            if (3 * zone + channel < colours_.size()) {
                colours_[3 * zone + channel] = strip_[3 * led + channel];
            }
        }
        led += count;
    }
    ++frames_;
    sink.OnFrame(std::span<const std::uint8_t>(colours_.data(), colourBytes));
}

}  // namespace halo::preview
