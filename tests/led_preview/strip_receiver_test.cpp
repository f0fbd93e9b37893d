// The preview reads every controller's strips back into zone colours: what the LED outputs send
// (through the link's own encoders) comes back as the frame's zones, split anyhow, after noise,
// and a frame whose check bytes do not hold is dropped.

#include "tools/led_preview/strip_receiver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "link/ddp_packets.h"
#include "link/serial_led_frames.h"
#include "link/wled_packets.h"

namespace halo::preview {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Collected : FrameSink {
    std::vector<Bytes> frames;
    void OnFrame(std::span<const std::uint8_t> colours) override {
        frames.emplace_back(colours.begin(), colours.end());
    }
};

// "Channels" 42: zone n is (n, 100 + n, 200 + n) for n 0 to 13.
Bytes FtdiFrame() {
    Bytes frame = {0xFF};
    for (std::uint8_t zone = 0; zone < 14; ++zone) {
        frame.insert(frame.end(), {zone, static_cast<std::uint8_t>(100 + zone),
                                   static_cast<std::uint8_t>(200 + zone)});
    }
    return frame;
}

// The strip the outputs send for that frame over 1000 LEDs (two to three DDP and WLED packets).
Bytes Strip(const LedMap& map) {
    Bytes rgb(3 * kMaxLeds);
    const Bytes frame = FtdiFrame();
    rgb.resize(3 * ExpandZones(frame.data(), 43, map, rgb.data()));
    return rgb;
}

std::vector<Bytes> Sent(ControllerKind kind, const Bytes& rgb) {
    const std::size_t leds = rgb.size() / 3;
    std::vector<Bytes> sent;
    if (kind == ControllerKind::Ddp) {
        std::array<std::uint8_t, kDdpPacketCapacity> packet{};
        for (std::size_t i = 0; i < DdpPacketCount(leds); ++i) {
            const std::size_t size = WriteDdpPacket(rgb.data(), leds, i, 1, packet);
            sent.emplace_back(packet.begin(), packet.begin() + static_cast<long>(size));
        }
    } else if (kind == ControllerKind::Wled) {
        std::array<std::uint8_t, kWledPacketCapacity> packet{};
        for (std::size_t i = 0; i < WledPacketCount(leds); ++i) {
            const std::size_t size = WriteWledPacket(rgb.data(), leds, i, packet);
            sent.emplace_back(packet.begin(), packet.begin() + static_cast<long>(size));
        }
    } else {
        Bytes frame(kSerialFrameCapacity);
        const std::size_t size = kind == ControllerKind::Awa
                                     ? WriteAwaFrame(rgb.data(), leds, frame.data())
                                     : WriteAdalightFrame(rgb.data(), leds, frame.data());
        frame.resize(size);
        sent.push_back(frame);
    }
    return sent;
}

TEST(StripReceiver, EveryOutputComesBackAsTheFramesZones) {
    const LedMap map = SpreadLeds(1000);
    const Bytes rgb = Strip(map);
    const Bytes frame = FtdiFrame();
    const Bytes colours(frame.begin() + 1, frame.end());
    for (const ControllerKind kind : {ControllerKind::Ddp, ControllerKind::Wled,
                                      ControllerKind::Adalight, ControllerKind::Awa}) {
        SCOPED_TRACE(static_cast<int>(kind));
        StripReceiver receiver(kind, map, 43);
        Collected sink;
        const std::vector<Bytes> sent = Sent(kind, rgb);
        for (int repeat = 0; repeat < 2; ++repeat) {
            for (const Bytes& piece : sent) {
                if (IsNetworkOutput(kind)) {
                    receiver.Datagram(piece, sink);
                    continue;
                }
                // Noise first (an 'A' that starts nothing among it), then pieces of 7 bytes.
                const Bytes noise = {0x00, 'A', 'd', 0x41, 0xFF};
                receiver.Feed(noise, sink);
                for (std::size_t at = 0; at < piece.size(); at += 7) {
                    receiver.Feed(
                        std::span(piece).subspan(at, std::min<std::size_t>(7, piece.size() - at)),
                        sink);
                }
            }
        }
        ASSERT_EQ(sink.frames.size(), 2u);
        EXPECT_EQ(sink.frames[0], colours);
        EXPECT_EQ(sink.frames[1], colours);
    }
}

TEST(StripReceiver, AnAwaFrameWhoseCheckBytesDoNotHoldIsDropped) {
    const LedMap map = SpreadLeds(30);
    Bytes frame = Sent(ControllerKind::Awa, Strip(map)).front();
    StripReceiver receiver(ControllerKind::Awa, map, 43);
    Collected sink;
    frame[10] ^= 0x01;  // one colour bit flipped on the line
    receiver.Feed(frame, sink);
    EXPECT_TRUE(sink.frames.empty());
    EXPECT_EQ(receiver.LostSync(), 1u);
    frame[10] ^= 0x01;
    receiver.Feed(frame, sink);
    EXPECT_EQ(sink.frames.size(), 1u);
}

}  // namespace
}  // namespace halo::preview
