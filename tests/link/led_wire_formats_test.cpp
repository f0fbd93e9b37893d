// The bytes of every LED protocol, against hand-worked frames: packet splits, offsets, the push
// flag, sequence numbers, count bytes and check bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "link/ddp_packets.h"
#include "link/serial_led_frames.h"
#include "link/wled_packets.h"

namespace halo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A strip whose every byte differs from its neighbours, so a shifted slice shows.
Bytes Strip(std::size_t leds) {
    // Byte i is (7 i + 3) mod 256, so neighbours always differ by 7: for example the bytes run 3,
    // 10, 17, and a slice taken one byte off never matches.
    Bytes rgb(3 * leds);
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return rgb;
}

// The expected split of a strip of `leds` LEDs: entry i of firstLeds and of counts describes
// packet i, and the size of firstLeds is the expected packet count.
struct PacketCase {
    std::size_t leds;
    std::vector<std::size_t> firstLeds;  // per packet
    std::vector<std::size_t> counts;     // LEDs per packet
};

// Each DDP header is ten bytes: 0x41 on the last packet and 0x40 on the others, the sequence
// passed in (5 here), 0x0B, 1, 0, 0, then the byte offset and the byte length, each big-endian.
// For example, the third packet of 1000 LEDs starts at LED 960, giving offset 2880 (0x0B40) and
// length 120 (0x0078), and a size of 130.
TEST(DdpPackets, SplitAt480LedsWithByteOffsetsAndThePushOnTheLastPacketOnly) {
    const PacketCase cases[] = {
        {1, {0}, {1}},
        {14, {0}, {14}},
        {480, {0}, {480}},
        {481, {0, 480}, {480, 1}},
        {1000, {0, 480, 960}, {480, 480, 40}},
    };
    for (const PacketCase& c : cases) {
        SCOPED_TRACE(c.leds);
        const Bytes rgb = Strip(c.leds);
        ASSERT_EQ(DdpPacketCount(c.leds), c.firstLeds.size());
        for (std::size_t i = 0; i < c.firstLeds.size(); ++i) {
            // The packet is zeroed first, and WriteDdpPacket returns how many bytes it wrote.
            std::array<std::uint8_t, kDdpPacketCapacity> packet{};
            const std::size_t size = WriteDdpPacket(rgb.data(), c.leds, i, 5, packet);
            // DDP counts the offset and length in bytes, three per LED, not in LEDs.
            const std::size_t offset = 3 * c.firstLeds[i];
            const std::size_t length = 3 * c.counts[i];
            const bool last = i + 1 == c.firstLeds.size();
            const Bytes header = {static_cast<std::uint8_t>(last ? 0x41 : 0x40),
                                  5,
                                  0x0B,
                                  1,
                                  0,
                                  0,
                                  static_cast<std::uint8_t>(offset >> 8),
                                  static_cast<std::uint8_t>(offset),
                                  static_cast<std::uint8_t>(length >> 8),
                                  static_cast<std::uint8_t>(length)};
            // The payload must be exactly the strip's slice; because of Strip, a slice shifted by
            // one byte fails this check.
            ASSERT_EQ(size, 10 + length);
            EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 10), header);
            EXPECT_EQ(Bytes(packet.begin() + 10, packet.begin() + static_cast<long>(size)),
                      Bytes(rgb.begin() + static_cast<long>(offset),
                            rgb.begin() + static_cast<long>(offset + length)));
        }
    }
}

// Starting from 0, the sequence gives 1 first, and after 15 it goes back to 1, so 0 never comes
// again.
TEST(DdpPackets, SequenceRunsFrom1To15AndWrapsTo1) {
    std::uint8_t sequence = 0;
    std::vector<int> seen;
    for (int i = 0; i < 17; ++i) {
        sequence = NextDdpSequence(sequence);
        seen.push_back(sequence);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1, 2}));
}

// WLED splits at 489 LEDs, so 480 and 481 LEDs each still fit in one packet. The header is 4, 2,
// then the first LED's index, big-endian. For example, the third packet of 1000 LEDs starts at
// index 978 (0x03D2) and carries 22 LEDs, for a size of 4 + 66 = 70.
TEST(WledPackets, DnrgbSplitsAt489LedsWithTheStartIndexAndATwoSecondTimeout) {
    const PacketCase cases[] = {
        {1, {0}, {1}},
        {14, {0}, {14}},
        {480, {0}, {480}},
        {481, {0}, {481}},
        {1000, {0, 489, 978}, {489, 489, 22}},
    };
    for (const PacketCase& c : cases) {
        SCOPED_TRACE(c.leds);
        const Bytes rgb = Strip(c.leds);
        ASSERT_EQ(WledPacketCount(c.leds), c.firstLeds.size());
        for (std::size_t i = 0; i < c.firstLeds.size(); ++i) {
            std::array<std::uint8_t, kWledPacketCapacity> packet{};
            const std::size_t size = WriteWledPacket(rgb.data(), c.leds, i, packet);
            const std::size_t first = c.firstLeds[i];
            ASSERT_EQ(size, 4 + 3 * c.counts[i]);
            EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 4),
                      (Bytes{4, 2, static_cast<std::uint8_t>(first >> 8),
                             static_cast<std::uint8_t>(first)}));
            EXPECT_EQ(Bytes(packet.begin() + 4, packet.begin() + static_cast<long>(size)),
                      Bytes(rgb.begin() + static_cast<long>(3 * first),
                            rgb.begin() + static_cast<long>(3 * (first + c.counts[i]))));
        }
    }
    // A strip of zero LEDs needs no packets.
    EXPECT_EQ(WledPacketCount(0), 0u);
}

// The header is three letters, then the LED count minus one (high byte, low byte), then their
// check. For 1000 LEDs: 999 = 0x03E7, and 0x03 ^ 0xE7 ^ 0x55 = 0xB1.
TEST(SerialLedFrames, AdalightAndAwaHeadersCarryTheCountMinusOneAndItsCheck) {
    const struct {
        std::size_t leds;
        Bytes countBytes;  // high, low, high ^ low ^ 0x55, worked by hand
    } cases[] = {
        {1, {0x00, 0x00, 0x55}},   {14, {0x00, 0x0D, 0x58}},   {480, {0x01, 0xDF, 0x8B}},
        {481, {0x01, 0xE0, 0xB4}}, {1000, {0x03, 0xE7, 0xB1}},
    };
    // One buffer serves every case, so bytes from earlier cases may remain; only the bytes within
    // each returned size are compared.
    std::vector<std::uint8_t> frame(kSerialFrameCapacity);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leds);
        const Bytes rgb = Strip(c.leds);
        ASSERT_EQ(WriteAdalightFrame(rgb.data(), c.leds, frame.data()), 6 + rgb.size());
        Bytes header = {'A', 'd', 'a'};
        header.insert(header.end(), c.countBytes.begin(), c.countBytes.end());
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 6), header);
        EXPECT_EQ(Bytes(frame.begin() + 6, frame.begin() + 6 + static_cast<long>(rgb.size())), rgb);

        // An AWA frame is the Adalight frame with 'w' as its second byte, followed by three check
        // bytes.
        ASSERT_EQ(WriteAwaFrame(rgb.data(), c.leds, frame.data()), 6 + rgb.size() + 3);
        header[1] = 'w';
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 6), header);
        EXPECT_EQ(Bytes(frame.begin() + 6, frame.begin() + 6 + static_cast<long>(rgb.size())), rgb);
    }
    // With zero LEDs, nothing is written and the size is 0, even when the colours pointer is null.
    EXPECT_EQ(WriteAdalightFrame(nullptr, 0, frame.data()), 0u);
    EXPECT_EQ(WriteAwaFrame(nullptr, 0, frame.data()), 0u);
}

// The check bytes are the frame's last three bytes, found from the size that was returned.
TEST(SerialLedFrames, AwaCheckBytesAgainstHandWorkedFrames) {
    const struct {
        const char* what;
        Bytes rgb;
        Bytes check;  // fletcher1, fletcher2, fletcherExt
    } cases[] = {
        // f1 16, 48, 96; f2 16, 64, 160; ext 16 + 33 + 50 = 99.
        {"one LED", {0x10, 0x20, 0x30}, {0x60, 0xA0, 0x63}},
        // ext comes out as 0x41 ('A'), which is sent as 0xAA.
        {"escaped ext", {0x41, 0x01, 0x02}, {0x44, 0xC7, 0xAA}},
        // 100 black LEDs: ext is the sum of the positions, counted in 8 bits:
        // (0 + ... + 255) + (0 + ... + 43) = 33586, mod 255 = 181.
        {"position wraps at 256", Bytes(300, 0), {0x00, 0x00, 0xB5}},
        // 255s: f1 stays 0 (255 mod 255), ext = sum(255 ^ i) for i 0..2 = 255+254+253 mod 255.
        {"full white", Bytes(3, 0xFF), {0x00, 0x00, 0xFC}},
    };
    std::vector<std::uint8_t> frame(kSerialFrameCapacity);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The LED count is the colour byte count divided by three, so the 300 zero bytes make 100
        // LEDs.
        const std::size_t size = WriteAwaFrame(c.rgb.data(), c.rgb.size() / 3, frame.data());
        EXPECT_EQ(Bytes(frame.begin() + static_cast<long>(size - 3),
                        frame.begin() + static_cast<long>(size)),
                  c.check);
    }
}

}  // namespace
}  // namespace halo
