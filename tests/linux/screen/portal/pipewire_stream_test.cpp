// PipeWireStream against a real PipeWire daemon in a private runtime folder
// (pipewire_test_daemon.h). Two producers feed it: the test's own node
// (pipewire_test_producer.h), which sends 3840 x 2160 pictures of exactly known pixels in each of
// the stream's four pixel orders, with padded rows, an offset, video damage, lying chunks and
// pauses, each when the test says so; and GStreamer's videotestsrc, a producer of another make,
// for the stream's end. There is no session manager: the test links the producer's port to the
// stream's with pw-link, as the desktop's session manager does for a screen cast.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "halovane/colour_pipeline.h"
#include "halovane/zone_layout.h"
#include "platform/linux/screen/portal/pipewire_stream.h"
#include "tests/linux/screen/portal/pipewire_test_daemon.h"
#include "tests/linux/screen/portal/pipewire_test_producer.h"

namespace {

using halo::ChannelAverages;
using halo::linux_layer::PipeWireStream;
using halo::linux_layer::PipeWireTarget;
using halo::testing::ChunkLie;
using halo::testing::Colour;
using halo::testing::DamageRect;
using halo::testing::kPatience;
using halo::testing::Link;
using halo::testing::PipeWireTest;
using halo::testing::ProducerFrame;
using halo::testing::ProducerShape;
using halo::testing::TestProducer;

// videotestsrc's picture of one colour.
const std::vector<std::string> kSolid = {"pattern=solid-color", "foreground-color=0xFF10E080"};

constexpr std::uint32_t k4kWidth = 3840;
constexpr std::uint32_t k4kHeight = 2160;

struct Rect {
    std::uint32_t x, y;
    std::uint16_t width, height;
};

// Fourteen edge zones of a 3840 x 2160 screen in slot order (Right, Left, Top, Bottom, Right1,
// ...): four down each side, three along the top and the bottom.
constexpr std::array<Rect, halo::ZoneCount> kEdgeZones = {{
    {3640, 0, 200, 540},
    {0, 0, 200, 540},
    {200, 0, 1146, 150},
    {200, 2010, 1146, 150},
    {3640, 540, 200, 540},
    {0, 540, 200, 540},
    {1346, 0, 1146, 150},
    {1346, 2010, 1146, 150},
    {3640, 1080, 200, 540},
    {0, 1080, 200, 540},
    {2492, 0, 1148, 150},
    {2492, 2010, 1148, 150},
    {3640, 1620, 200, 540},
    {0, 1620, 200, 540},
}};

// A picture whose every pixel differs from its neighbours' and from the same pixel of another
// seed's.
std::function<Colour(std::uint32_t, std::uint32_t)> Picture(std::uint32_t seed) {
    return [seed](std::uint32_t x, std::uint32_t y) {
        return Colour{static_cast<std::uint8_t>(x * 3 + y * 5 + seed),
                      static_cast<std::uint8_t>((x ^ (y * 7)) + seed * 11),
                      static_cast<std::uint8_t>((x >> 3) + (y >> 2) * 13 + seed * 29)};
    };
}

// `base` with the rectangles `changed` drawn from `other`.
std::function<Colour(std::uint32_t, std::uint32_t)> Patched(
    std::function<Colour(std::uint32_t, std::uint32_t)> base,
    std::function<Colour(std::uint32_t, std::uint32_t)> other, std::vector<Rect> changed) {
    return [base, other, changed](std::uint32_t x, std::uint32_t y) {
        for (const Rect& rect : changed) {
            if (x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height) {
                return other(x, y);
            }
        }
        return base(x, y);
    };
}

// A zone's image, as the portal source keeps one.
struct ZoneBytes {
    Rect rect;
    std::vector<std::uint8_t> pixels;

    explicit ZoneBytes(Rect where) : rect(where), pixels(4u * where.width * where.height, 0xAB) {}
    std::size_t Stride() const { return 4u * rect.width; }
};

// Where `pixels` (the rect's blue, green, red and a fourth byte, rows packed) differ from
// `picture` of width x height (black outside it); empty when they do not.
std::string Mismatch(const std::vector<std::uint8_t>& pixels, const Rect& rect,
                     const std::function<Colour(std::uint32_t, std::uint32_t)>& picture,
                     std::uint32_t width = k4kWidth, std::uint32_t height = k4kHeight) {
    for (std::uint32_t row = 0; row < rect.height; ++row) {
        for (std::uint32_t column = 0; column < rect.width; ++column) {
            const std::uint32_t x = rect.x + column;
            const std::uint32_t y = rect.y + row;
            const Colour expected = x < width && y < height ? picture(x, y) : Colour{0, 0, 0};
            const std::uint8_t* got = &pixels[4u * (row * rect.width + column)];
            if (Colour{got[0], got[1], got[2]} != expected) {
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + " of the " +
                       std::to_string(rect.width) + " x " + std::to_string(rect.height) +
                       " rectangle at " + std::to_string(rect.x) + "," + std::to_string(rect.y) +
                       " is " + std::to_string(got[2]) + "/" + std::to_string(got[1]) + "/" +
                       std::to_string(got[0]) + ", drawn " + std::to_string(expected.red) + "/" +
                       std::to_string(expected.green) + "/" + std::to_string(expected.blue);
            }
        }
    }
    return {};
}

// A stream of the test's own producer, linked and past its first picture.
class ProducedStreamTest : public PipeWireTest {
  protected:
    void StartCast(const ProducerShape& shape) {
        producer_ = std::make_unique<TestProducer>(shape);
        ASSERT_EQ(producer_->Problem(), "");
        PipeWireTarget target;
        target.nodeName = shape.name;
        ASSERT_NO_THROW(stream_.Open(target, kPatience));
        ASSERT_TRUE(Link(shape.name));
        ASSERT_TRUE(stream_.WaitForFormat(kPatience)) << stream_.EndReason();
    }

    // Sends `frame` and waits until the stream holds it. The first buffers of a new link can
    // be lost while the link is still being made: the frame goes again until one arrives.
    void Show(const ProducerFrame& frame) {
        const std::uint64_t before = stream_.FrameCount();
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        do {
            ASSERT_TRUE(producer_->Send(frame)) << "no free buffer to send";
        } while (!stream_.WaitForFrame(before, std::chrono::milliseconds(500)) &&
                 std::chrono::steady_clock::now() < deadline);
        ASSERT_GT(stream_.FrameCount(), before) << stream_.EndReason();
    }

    // Copies every zone, as a tick does; which of them copied, in slot order.
    std::vector<bool> Capture(std::vector<ZoneBytes>& zones) {
        std::vector<bool> changed;
        for (std::size_t zone = 0; zone < zones.size(); ++zone) {
            ZoneBytes& bytes = zones[zone];
            changed.push_back(stream_.CopyZone(static_cast<int>(zone), bytes.rect.x, bytes.rect.y,
                                               bytes.rect.width, bytes.rect.height,
                                               bytes.pixels.data(), bytes.Stride()));
        }
        return changed;
    }

    static std::vector<ZoneBytes> EdgeZones() {
        return std::vector<ZoneBytes>(kEdgeZones.begin(), kEdgeZones.end());
    }

    void ExpectZones(const std::vector<ZoneBytes>& zones,
                     const std::function<Colour(std::uint32_t, std::uint32_t)>& picture) {
        for (std::size_t zone = 0; zone < zones.size(); ++zone) {
            EXPECT_EQ(Mismatch(zones[zone].pixels, zones[zone].rect, picture), "")
                << "zone " << zone + 1;
        }
    }

    static ProducerShape Shape4k(const std::string& name, bool damage) {
        return {name, "BGRx", k4kWidth, k4kHeight, 4 * k4kWidth, 0, damage};
    }

    std::unique_ptr<TestProducer> producer_;
    PipeWireStream stream_;
};

struct LayoutCase {
    const char* name;
    const char* format;
    std::size_t padding;   // bytes after each row
    std::uint32_t offset;  // bytes before the first row
};

class PipeWireLayoutTest : public ProducedStreamTest,
                           public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(PipeWireLayoutTest, ZonesAreExactlyWhatTheProducerDrew) {
    const LayoutCase& layout = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartCast({NewName(), layout.format, k4kWidth, k4kHeight,
                                       4 * k4kWidth + layout.padding, layout.offset, false}));
    EXPECT_STREQ(stream_.CurrentFormat().name, layout.format);
    EXPECT_EQ(stream_.CurrentFormat().width, k4kWidth);
    EXPECT_EQ(stream_.CurrentFormat().height, k4kHeight);
    std::vector<ZoneBytes> zones = EdgeZones();
    // Rectangles across the right and the bottom edge, and wholly outside: black beyond.
    std::vector<ZoneBytes> edges = {ZoneBytes({3800, 100, 80, 10}), ZoneBytes({100, 2150, 10, 20}),
                                    ZoneBytes({3839, 2159, 2, 2}), ZoneBytes({4000, 3000, 4, 4})};
    for (const std::uint32_t seed : {1u, 2u}) {
        ASSERT_NO_FATAL_FAILURE(Show({Picture(seed), {}, {}}));
        EXPECT_EQ(Capture(zones), std::vector<bool>(halo::ZoneCount, true)) << "seed " << seed;
        ExpectZones(zones, Picture(seed));
        for (ZoneBytes& edge : edges) {
            stream_.CopyRect(edge.rect.x, edge.rect.y, edge.rect.width, edge.rect.height,
                             edge.pixels.data(), edge.Stride());
            EXPECT_EQ(Mismatch(edge.pixels, edge.rect, Picture(seed)), "");
        }
    }
    EXPECT_FALSE(stream_.Ended()) << stream_.EndReason();
}

INSTANTIATE_TEST_SUITE_P(Orders, PipeWireLayoutTest,
                         ::testing::Values(LayoutCase{"PackedBGRx", "BGRx", 0, 0},
                                           LayoutCase{"PackedBGRA", "BGRA", 0, 0},
                                           LayoutCase{"PackedRGBx", "RGBx", 0, 0},
                                           LayoutCase{"PackedRGBA", "RGBA", 0, 0},
                                           LayoutCase{"PaddedBGRx", "BGRx", 256, 0},
                                           LayoutCase{"PaddedRGBA", "RGBA", 256, 0},
                                           LayoutCase{"OddPaddingAndOffsetBGRA", "BGRA", 4, 68},
                                           LayoutCase{"OddPaddingAndOffsetRGBx", "RGBx", 12, 4}),
                         [](const ::testing::TestParamInfo<LayoutCase>& entry) {
                             return entry.param.name;
                         });

// Zone 1 (Right) and 6 (Left1, at its first pixel) change; zone 9 (Right2) is damaged at its
// first rows without a change; the rest of the damage lies beside zones: in the middle, one
// pixel left of zone 5's (Right1) first column, one row below zone 3's (Top) last.
TEST_F(ProducedStreamTest, OnlyZonesTheDamageTouchesAreCopiedAgain) {
    ASSERT_NO_FATAL_FAILURE(StartCast(Shape4k(NewName(), true)));
    std::vector<ZoneBytes> zones = EdgeZones();
    ASSERT_NO_FATAL_FAILURE(Show({Picture(1), {{0, 0, k4kWidth, k4kHeight}}, {}}));
    EXPECT_EQ(Capture(zones), std::vector<bool>(halo::ZoneCount, true));

    const auto second =
        Patched(Picture(1), Picture(2), {{3700, 10, 5, 5}, {0, 540, 1, 1}, {1000, 800, 600, 400}});
    ASSERT_NO_FATAL_FAILURE(Show({second,
                                  {{3700, 10, 5, 5},
                                   {0, 540, 1, 1},
                                   {1000, 800, 600, 400},
                                   {3639, 600, 1, 1},
                                   {600, 150, 10, 1},
                                   {3640, 1080, 200, 3}},
                                  {}}));
    // Zone 9 (Right2) starts at row 1080: the damage's rows 1080 to 1082 touch it, zone 5's
    // last row is 1079.
    std::vector<bool> expected(halo::ZoneCount, false);
    expected[0] = expected[5] = expected[8] = true;
    EXPECT_EQ(Capture(zones), expected);
    ExpectZones(zones, second);
    // Nothing new: nothing copies.
    EXPECT_EQ(Capture(zones), std::vector<bool>(halo::ZoneCount, false));

    // Two buffers between ticks: the damage of both counts.
    const auto third = Patched(second, Picture(3), {{10, 10, 20, 20}});
    ASSERT_NO_FATAL_FAILURE(Show({third, {{10, 10, 20, 20}}, {}}));
    const auto fourth = Patched(third, Picture(4), {{3000, 2100, 8, 8}});
    ASSERT_NO_FATAL_FAILURE(Show({fourth, {{3000, 2100, 8, 8}}, {}}));
    expected.assign(halo::ZoneCount, false);
    expected[1] = expected[11] = true;
    EXPECT_EQ(Capture(zones), expected);
    ExpectZones(zones, fourth);

    // An empty damage list says nothing of what changed: every zone is copied.
    ASSERT_NO_FATAL_FAILURE(Show({Picture(5), {}, {}}));
    EXPECT_EQ(Capture(zones), std::vector<bool>(halo::ZoneCount, true));
    ExpectZones(zones, Picture(5));
}

// A buffer given back unread may have carried the only damage of a change that the next
// buffer shows: every zone is copied again from the next picture.
TEST_F(ProducedStreamTest, ABufferSkippedAsUnreadableCountsAsDamageEverywhere) {
    ASSERT_NO_FATAL_FAILURE(StartCast(Shape4k(NewName(), true)));
    std::vector<ZoneBytes> zones = EdgeZones();
    ASSERT_NO_FATAL_FAILURE(Show({Picture(1), {{0, 0, k4kWidth, k4kHeight}}, {}}));
    EXPECT_EQ(Capture(zones), std::vector<bool>(halo::ZoneCount, true));
    const std::uint64_t before = stream_.FrameCount();
    const ChunkLie shortStride{0, 4u * k4kWidth * k4kHeight,
                               static_cast<std::int32_t>(4 * k4kWidth - 4)};
    ASSERT_TRUE(producer_->Send({Picture(2), {{0, 0, k4kWidth, k4kHeight}}, shortStride}));
    EXPECT_FALSE(stream_.WaitForFrame(before, std::chrono::milliseconds(300)));
    // The next buffer shows the same change but its damage lies on no zone.
    ASSERT_NO_FATAL_FAILURE(Show({Picture(2), {{1000, 800, 10, 10}}, {}}));
    EXPECT_EQ(Capture(zones), std::vector<bool>(halo::ZoneCount, true));
    ExpectZones(zones, Picture(2));
}

// A buffer that arrives while a tick reads its zones is the next tick's: every zone of a tick
// comes from the picture pinned at its start, which is not given back meanwhile, and the damage
// of the newer buffer is kept for the next tick.
TEST_F(ProducedStreamTest, EveryZoneOfATickComesFromThePictureItBeganWith) {
    ASSERT_NO_FATAL_FAILURE(StartCast(Shape4k(NewName(), true)));
    std::vector<ZoneBytes> zones = EdgeZones();
    const DamageRect everywhere{0, 0, k4kWidth, k4kHeight};
    ASSERT_NO_FATAL_FAILURE(Show({Picture(1), {everywhere}, {}}));
    stream_.BeginTick();
    EXPECT_EQ(Capture(zones), std::vector<bool>(halo::ZoneCount, true));

    ASSERT_NO_FATAL_FAILURE(Show({Picture(2), {everywhere}, {}}));
    stream_.BeginTick();
    std::vector<ZoneBytes> first(zones.begin(), zones.begin() + 1);
    EXPECT_EQ(Capture(first), std::vector<bool>{true});
    // Two more buffers while the tick goes on: the producer needs buffers of its own meanwhile.
    ASSERT_NO_FATAL_FAILURE(Show({Picture(3), {everywhere}, {}}));
    ASSERT_NO_FATAL_FAILURE(Show({Picture(4), {everywhere}, {}}));
    zones[0] = first[0];
    EXPECT_EQ(Capture(zones), (std::vector<bool>{false, true, true, true, true, true, true, true,
                                                 true, true, true, true, true, true}));
    ExpectZones(zones, Picture(2));

    stream_.BeginTick();
    EXPECT_EQ(Capture(zones), std::vector<bool>(halo::ZoneCount, true));
    ExpectZones(zones, Picture(4));
    stream_.BeginTick();
    EXPECT_EQ(Capture(zones), std::vector<bool>(halo::ZoneCount, false));
}

TEST_F(ProducedStreamTest, WithoutDamageEveryBufferChangesEveryZone) {
    ASSERT_NO_FATAL_FAILURE(StartCast(Shape4k(NewName(), false)));
    std::vector<ZoneBytes> zones = EdgeZones();
    for (const std::uint32_t seed : {1u, 2u}) {
        ASSERT_NO_FATAL_FAILURE(Show({Picture(seed), {}, {}}));
        EXPECT_EQ(Capture(zones), std::vector<bool>(halo::ZoneCount, true));
        ExpectZones(zones, Picture(seed));
        EXPECT_EQ(Capture(zones), std::vector<bool>(halo::ZoneCount, false));
    }
    // A zone moved, or made again, copies without a new buffer.
    std::vector<ZoneBytes> moved = {ZoneBytes({3000, 100, 16, 16})};
    EXPECT_EQ(Capture(moved), std::vector<bool>{true});
    EXPECT_EQ(Mismatch(moved[0].pixels, moved[0].rect, Picture(2)), "");
    stream_.ForgetZone(0);
    EXPECT_EQ(Capture(moved), std::vector<bool>{true});
}

// A producer that stops drawing (a compositor on another virtual terminal, a locked screen):
// every capture answers at once with the last picture, unchanged; the first buffer after the
// pause is the next capture's.
TEST_F(ProducedStreamTest, APauseKeepsTheLastPictureAndTheNextBufferIsUsed) {
    ASSERT_NO_FATAL_FAILURE(StartCast(Shape4k(NewName(), false)));
    std::vector<ZoneBytes> zones = EdgeZones();
    ASSERT_NO_FATAL_FAILURE(Show({Picture(1), {}, {}}));
    EXPECT_EQ(Capture(zones), std::vector<bool>(halo::ZoneCount, true));
    const std::uint64_t before = stream_.FrameCount();
    for (int tick = 0; tick < 20; ++tick) {
        EXPECT_EQ(Capture(zones), std::vector<bool>(halo::ZoneCount, false)) << "tick " << tick;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(stream_.FrameCount(), before);
    ExpectZones(zones, Picture(1));
    EXPECT_FALSE(stream_.Ended());
    ASSERT_NO_FATAL_FAILURE(Show({Picture(2), {}, {}}));
    EXPECT_EQ(Capture(zones), std::vector<bool>(halo::ZoneCount, true));
    ExpectZones(zones, Picture(2));
}

struct LieCase {
    const char* name;
    ChunkLie chunk;
};

class PipeWireChunkTest : public ProducedStreamTest,
                          public ::testing::WithParamInterface<LieCase> {};

// A buffer whose chunk would put the picture outside its memory is given back unread: the
// zones keep the last good picture.
TEST_P(PipeWireChunkTest, ABufferThatCannotHoldThePictureIsNotRead) {
    constexpr std::uint32_t kSmallWidth = 64;
    constexpr std::uint32_t kSmallHeight = 48;
    ASSERT_NO_FATAL_FAILURE(
        StartCast({NewName(), "RGBx", kSmallWidth, kSmallHeight, 4 * kSmallWidth, 0, false}));
    std::vector<ZoneBytes> zones = {ZoneBytes({0, 0, kSmallWidth, kSmallHeight})};
    ASSERT_NO_FATAL_FAILURE(Show({Picture(1), {}, {}}));
    EXPECT_EQ(Capture(zones), std::vector<bool>{true});
    const std::uint64_t before = stream_.FrameCount();
    ASSERT_TRUE(producer_->Send({Picture(2), {}, GetParam().chunk}));
    EXPECT_FALSE(stream_.WaitForFrame(before, std::chrono::milliseconds(300)));
    // An empty buffer (a pointer-only update) changes nothing; any other that was skipped may
    // have carried damage, so the zone is copied again, from the same last good picture.
    EXPECT_EQ(Capture(zones), std::vector<bool>{GetParam().chunk.size != 0});
    stream_.CopyRect(0, 0, kSmallWidth, kSmallHeight, zones[0].pixels.data(), zones[0].Stride());
    EXPECT_EQ(Mismatch(zones[0].pixels, zones[0].rect, Picture(1), kSmallWidth, kSmallHeight), "");
    // The next good buffer is read.
    ASSERT_NO_FATAL_FAILURE(Show({Picture(3), {}, {}}));
    EXPECT_EQ(Capture(zones), std::vector<bool>{true});
    EXPECT_EQ(Mismatch(zones[0].pixels, zones[0].rect, Picture(3), kSmallWidth, kSmallHeight), "");
}

constexpr std::uint32_t kSmallBytes = 4 * 64 * 48;
INSTANTIATE_TEST_SUITE_P(
    Lies, PipeWireChunkTest,
    ::testing::Values(LieCase{"OneByteShort", {0, kSmallBytes - 1, 4 * 64}},
                      LieCase{"OffsetPastTheMemory", {kSmallBytes + 4, kSmallBytes, 4 * 64}},
                      LieCase{"OffsetPushesTheEndOut", {4, kSmallBytes, 4 * 64}},
                      LieCase{"StrideShorterThanARow", {0, kSmallBytes, 4 * 64 - 4}},
                      LieCase{"NegativeStride", {0, kSmallBytes, -4 * 64}},
                      LieCase{"HugeStride", {0, kSmallBytes, 0x7FFFFFFF}},
                      LieCase{"Empty", {0, 0, 4 * 64}}),
    [](const ::testing::TestParamInfo<LieCase>& entry) { return entry.param.name; });

// The producer goes away while the stream keeps a buffer, with a reader copying all along (as
// the window thread would): the buffer goes back with the stream's buffers, no copy reads it
// after, and the zones keep their last pixels.
TEST_F(ProducedStreamTest, AProducerGoneWhileABufferIsKeptIsNeverReadAfter) {
    ASSERT_NO_FATAL_FAILURE(StartCast(Shape4k(NewName(), false)));
    std::vector<ZoneBytes> zones = EdgeZones();
    ASSERT_NO_FATAL_FAILURE(Show({Picture(1), {}, {}}));
    EXPECT_EQ(Capture(zones), std::vector<bool>(halo::ZoneCount, true));
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        std::vector<std::uint8_t> pixels(4u * 200 * 540);
        while (!stop.load()) {
            stream_.CopyRect(3640, 0, 200, 540, pixels.data(), 4u * 200);
        }
    });
    ASSERT_NO_FATAL_FAILURE(Show({Picture(2), {}, {}}));
    producer_->Stop();
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!stream_.Ended() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop.store(true);
    reader.join();
    EXPECT_TRUE(stream_.Ended());
    // The zones keep the pixels of their last copy.
    EXPECT_EQ(Capture(zones), std::vector<bool>(halo::ZoneCount, false));
    ExpectZones(zones, Picture(1));
}

// The stream closed while it keeps a buffer: the buffer goes back first, and nothing reads it.
TEST_F(ProducedStreamTest, ClosingWhileABufferIsKeptGivesItBack) {
    ASSERT_NO_FATAL_FAILURE(StartCast(Shape4k(NewName(), false)));
    std::vector<ZoneBytes> zones = EdgeZones();
    ASSERT_NO_FATAL_FAILURE(Show({Picture(1), {}, {}}));
    stream_.Close();
    EXPECT_FALSE(stream_.IsOpen());
    std::vector<std::uint8_t> pixels(4 * 8 * 4, 0xAB);
    stream_.CopyRect(0, 0, 8, 4, pixels.data(), 4 * 8);
    EXPECT_EQ(pixels, std::vector<std::uint8_t>(4 * 8 * 4, 0));
}

TEST(PipeWireStreamBeforeAnyFrame, ZonesReadBlack) {
    PipeWireStream stream;
    std::vector<std::uint8_t> pixels(4 * 8 * 4, 0xAB);
    stream.CopyRect(0, 0, 8, 4, pixels.data(), 4 * 8);
    EXPECT_EQ(pixels, std::vector<std::uint8_t>(4 * 8 * 4, 0));
    EXPECT_EQ(stream.FrameCount(), 0u);
    EXPECT_FALSE(stream.Ended());
}

TEST_F(PipeWireTest, AProducerThatEndsEndsTheStreamAndTheZonesKeepTheirLastPixels) {
    const std::string name = NewName();
    auto producer = daemon_->Producer(name, "BGRx", kSolid);
    PipeWireStream stream;
    PipeWireTarget target;
    target.nodeName = name;
    ASSERT_NO_THROW(stream.Open(target, kPatience));
    ASSERT_TRUE(Link(name));
    ASSERT_TRUE(stream.WaitForFrame(0, kPatience)) << stream.EndReason();
    std::vector<std::uint8_t> pixels(4 * 4 * 4, 0xAB);
    EXPECT_TRUE(stream.CopyZone(0, 0, 0, 4, 4, pixels.data(), 4 * 4));
    producer.reset();
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!stream.Ended() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(stream.Ended());
    EXPECT_FALSE(stream.EndReason().empty());
    EXPECT_FALSE(stream.CopyZone(0, 0, 0, 4, 4, pixels.data(), 4 * 4));
    const ChannelAverages last =
        halo::AverageBlock({pixels.data(), 4 * 4, 4, 4, halo::PixelFormat::Bgrx32});
    EXPECT_EQ(last.red, 0x10);
    EXPECT_EQ(last.green, 0xE0);
    EXPECT_EQ(last.blue, 0x80);
}

TEST_F(PipeWireTest, ANodeThatDoesNotAppearIsReported) {
    PipeWireStream stream;
    PipeWireTarget target;
    target.nodeName = NewName();
    try {
        stream.Open(target, std::chrono::milliseconds(300));
        ADD_FAILURE() << "opened a stream of a node that does not exist";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(target.nodeName), std::string::npos);
    }
    EXPECT_FALSE(stream.IsOpen());
}

}  // namespace
