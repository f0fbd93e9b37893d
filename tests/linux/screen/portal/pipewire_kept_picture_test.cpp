// The PipeWire stream's kept picture and its zone change records, fed hand-made buffers as a
// producer would send them (readable, empty, unreadable, with and without video damage, a newer
// one during a tick), by a table of deliveries and which zones copy from which picture after
// each. No daemon runs.

#include <gtest/gtest.h>

#include <pipewire/stream.h>
#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/raw.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "halovane/colour_pipeline.h"

#include "platform/linux/screen/portal/pipewire_kept_picture.h"
#include "platform/linux/screen/portal/pipewire_params.h"

namespace halo::linux_layer {
namespace {

constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 32;
constexpr std::size_t kRow = kBytesPerPixel * kWidth;

// Two zones far apart: 0 at the top left, 1 at the bottom right.
constexpr DamageRect kZones[] = {{0, 0, 8, 8}, {48, 16, 8, 8}};

enum class Kind { Picture, Empty, ChunkCorrupted, HeaderCorrupted, ChunkTooSmall };

// One buffer as a producer fills it: the whole picture painted in `blue`, its chunk, its header
// and, when `withDamage`, its video damage list.
struct HandBuffer {
    std::vector<std::uint8_t> memory;
    spa_chunk chunk{};
    spa_data data{};
    spa_meta_header header{};
    std::array<spa_meta_region, 4> regions{};
    std::array<spa_meta, 2> metas{};
    spa_buffer inner{};
    pw_buffer outer{};

    HandBuffer(Kind kind, std::uint8_t blue, bool withDamage, std::vector<DamageRect> damage)
        : memory(kRow * kHeight, 0) {
        for (std::size_t i = 0; i < memory.size(); i += kBytesPerPixel) {
            memory[i] = blue;
        }
        chunk.size = kind == Kind::Empty           ? 0
                     : kind == Kind::ChunkTooSmall ? static_cast<std::uint32_t>(kRow)
                                                   : static_cast<std::uint32_t>(memory.size());
        chunk.stride = static_cast<std::int32_t>(kRow);
        chunk.flags = kind == Kind::ChunkCorrupted ? SPA_CHUNK_FLAG_CORRUPTED : 0;
        data.type = SPA_DATA_MemPtr;
        data.maxsize = static_cast<std::uint32_t>(memory.size());
        data.data = memory.data();
        data.chunk = &chunk;
        header.flags = kind == Kind::HeaderCorrupted ? SPA_META_HEADER_FLAG_CORRUPTED : 0;
        for (std::size_t i = 0; i < damage.size() && i < regions.size(); ++i) {
            const DamageRect& rect = damage[i];
            regions[i].region = {
                {static_cast<std::int32_t>(rect.x), static_cast<std::int32_t>(rect.y)},
                {static_cast<std::uint32_t>(rect.width), static_cast<std::uint32_t>(rect.height)}};
        }
        metas[0] = {SPA_META_Header, sizeof header, &header};
        metas[1] = {SPA_META_VideoDamage, sizeof regions, regions.data()};
        inner.n_metas = withDamage ? 2 : 1;
        inner.metas = metas.data();
        inner.n_datas = 1;
        inner.datas = &data;
        outer.buffer = &inner;
    }
    HandBuffer(const HandBuffer&) = delete;
    HandBuffer& operator=(const HandBuffer&) = delete;
};

// The producer's side: buffers waiting to be taken, and the ones given back.
class HandQueue final : public VideoBufferQueue {
  public:
    std::vector<pw_buffer*> waiting;
    std::vector<const pw_buffer*> givenBack;

    pw_buffer* Dequeue() override {
        if (waiting.empty()) {
            return nullptr;
        }
        pw_buffer* next = waiting.front();
        waiting.erase(waiting.begin());
        return next;
    }
    void GiveBack(pw_buffer* buffer) override { givenBack.push_back(buffer); }
    bool WasGivenBack(const HandBuffer& buffer) const {
        for (const pw_buffer* back : givenBack) {
            if (back == &buffer.outer) {
                return true;
            }
        }
        return false;
    }
};

class KeptPictureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        picture_.SetShape({kWidth, kHeight, FindFormat(SPA_VIDEO_FORMAT_BGRx)});
    }

    HandBuffer& Deliver(Kind kind, std::uint8_t blue, bool withDamage = false,
                        std::vector<DamageRect> damage = {}) {
        buffers_.push_back(std::make_unique<HandBuffer>(kind, blue, withDamage, std::move(damage)));
        queue_.waiting.push_back(&buffers_.back()->outer);
        picture_.TakeNewest(queue_);
        return *buffers_.back();
    }
    // Begins a tick, giving back what the stream would.
    void Tick() {
        if (pw_buffer* done = picture_.BeginTick()) {
            queue_.GiveBack(done);
        }
    }
    // Copies zone `zone`; the blue of its first pixel when it copied, -1 when it did not.
    int Copy(int zone) {
        const DamageRect& rect = kZones[zone];
        std::array<std::uint8_t, kBytesPerPixel * 8 * 8> pixels{};
        const bool copied = picture_.CopyZone(
            zone, static_cast<std::uint32_t>(rect.x), static_cast<std::uint32_t>(rect.y),
            static_cast<std::uint16_t>(rect.width), static_cast<std::uint16_t>(rect.height),
            pixels.data(), kBytesPerPixel * 8);
        return copied ? pixels[0] : -1;
    }

    KeptPicture picture_;
    HandQueue queue_;
    std::vector<std::unique_ptr<HandBuffer>> buffers_;
};

struct DeliveryCase {
    const char* name;
    Kind kind;
    bool withDamage;
    std::vector<DamageRect> damage;
    // What each zone's copy in the next tick gives: the new buffer's blue (2), the first
    // picture's again (1), or no copy (-1).
    std::array<int, 2> blues;
};

TEST_F(KeptPictureTest, ADeliveryCopiesTheZonesItCanHaveChanged) {
    const DeliveryCase cases[] = {
        {"damage on zone 0", Kind::Picture, true, {{2, 2, 3, 3}}, {2, -1}},
        {"damage on zone 1's last pixel", Kind::Picture, true, {{55, 23, 1, 1}}, {-1, 2}},
        {"damage just right of zone 0", Kind::Picture, true, {{8, 0, 4, 8}}, {-1, -1}},
        {"damage on both", Kind::Picture, true, {{0, 0, 1, 1}, {50, 20, 2, 2}}, {2, 2}},
        {"damage on neither", Kind::Picture, true, {{20, 10, 10, 5}}, {-1, -1}},
        {"an empty damage list", Kind::Picture, true, {}, {2, 2}},
        {"no damage meta", Kind::Picture, false, {}, {2, 2}},
        {"an empty buffer (pointer only)", Kind::Empty, false, {}, {-1, -1}},
        // What an unread buffer changed is not known: every zone reads the kept picture again.
        {"a corrupted chunk", Kind::ChunkCorrupted, true, {{0, 0, 1, 1}}, {1, 1}},
        {"a corrupted header", Kind::HeaderCorrupted, true, {{0, 0, 1, 1}}, {1, 1}},
        {"a chunk too small", Kind::ChunkTooSmall, false, {}, {1, 1}},
    };
    for (const DeliveryCase& c : cases) {
        SCOPED_TRACE(c.name);
        picture_.Reset();
        picture_.SetShape({kWidth, kHeight, FindFormat(SPA_VIDEO_FORMAT_BGRx)});
        Deliver(Kind::Picture, 1);
        Tick();
        EXPECT_EQ(Copy(0), 1);
        EXPECT_EQ(Copy(1), 1);
        Deliver(c.kind, 2, c.withDamage, c.damage);
        Tick();
        EXPECT_EQ(Copy(0), c.blues[0]);
        EXPECT_EQ(Copy(1), c.blues[1]);
        // Nothing more came: nothing copies again.
        Tick();
        EXPECT_EQ(Copy(0), -1);
        EXPECT_EQ(Copy(1), -1);
        EXPECT_TRUE(queue_.waiting.empty());
    }
}

TEST_F(KeptPictureTest, ABufferNewerThanTheTicksIsReadFromTheNextTickOn) {
    HandBuffer& first = Deliver(Kind::Picture, 1);
    Tick();
    EXPECT_EQ(Copy(0), 1);
    HandBuffer& second = Deliver(Kind::Picture, 2, true, {{0, 0, 64, 32}});
    // The tick goes on reading its own picture, which is not given back meanwhile.
    EXPECT_EQ(Copy(1), 1);
    EXPECT_FALSE(queue_.WasGivenBack(first));
    HandBuffer& third = Deliver(Kind::Picture, 3, true, {{50, 20, 1, 1}});
    EXPECT_TRUE(queue_.WasGivenBack(second));
    EXPECT_FALSE(queue_.WasGivenBack(first));
    // The next tick reads the newest picture, with the damage of both buffers since.
    Tick();
    EXPECT_TRUE(queue_.WasGivenBack(first));
    EXPECT_FALSE(queue_.WasGivenBack(third));
    EXPECT_EQ(Copy(0), 3);
    EXPECT_EQ(Copy(1), 3);
}

TEST_F(KeptPictureTest, WithoutATickCopiesReadTheNewestPicture) {
    HandBuffer& first = Deliver(Kind::Picture, 1);
    EXPECT_EQ(Copy(0), 1);
    Deliver(Kind::Picture, 2, true, {{0, 0, 1, 1}});
    EXPECT_TRUE(queue_.WasGivenBack(first));
    EXPECT_EQ(Copy(0), 2);
    EXPECT_EQ(Copy(1), 2);  // never copied before
}

TEST_F(KeptPictureTest, ABufferGoingAwayLeavesTheZonesTheirLastPixels) {
    HandBuffer& first = Deliver(Kind::Picture, 1);
    Tick();
    EXPECT_EQ(Copy(0), 1);
    Deliver(Kind::Picture, 2);  // no damage meta: every zone may have changed
    picture_.Forget(&first.outer);
    picture_.Forget(&buffers_.back()->outer);
    Tick();
    EXPECT_EQ(Copy(0), -1);
}

TEST_F(KeptPictureTest, GivingBackAllReturnsTheKeptAndTheTicksPicture) {
    HandBuffer& first = Deliver(Kind::Picture, 1);
    Tick();
    EXPECT_EQ(Copy(0), 1);
    HandBuffer& second = Deliver(Kind::Picture, 2);
    HandQueue closing;
    picture_.GiveBackAll(closing);
    EXPECT_TRUE(closing.WasGivenBack(first));
    EXPECT_TRUE(closing.WasGivenBack(second));
    EXPECT_EQ(closing.givenBack.size(), 2u);
    // Nothing is kept any more: the zone keeps its last pixels.
    EXPECT_EQ(Copy(0), -1);
}

// Whether `block`'s rows lie in `buffer`'s own memory (read in place, no copy).
bool InBuffer(const halo::PixelBlock& block, const HandBuffer& buffer) {
    return block.rows >= buffer.memory.data() &&
           block.rows < buffer.memory.data() + buffer.memory.size();
}

struct ReadCase {
    const char* name;
    spa_video_format format;
    DamageRect rect;
    bool inPlace;
    // The averages of the zone's block: red, green, blue.
    std::array<int, 3> averages;
};

// A tick reads a zone where it lies in the pinned buffer, in the stream's byte order; a zone
// reaching past the edge is copied into its image, the outside black. The hand buffer paints
// byte 0 of every pixel 200: blue in BGRx, red in RGBx.
TEST_F(KeptPictureTest, ATickReadsAZoneWhereItLiesInItsOwnByteOrder) {
    const ReadCase cases[] = {
        {"BGRx inside", SPA_VIDEO_FORMAT_BGRx, {8, 4, 16, 8}, true, {0, 0, 200}},
        {"RGBx inside", SPA_VIDEO_FORMAT_RGBx, {8, 4, 16, 8}, true, {200, 0, 0}},
        {"BGRA at the bottom right corner",
         SPA_VIDEO_FORMAT_BGRA,
         {48, 24, 16, 8},
         true,
         {0, 0, 200}},
        {"BGRx half past the right edge",
         SPA_VIDEO_FORMAT_BGRx,
         {56, 0, 16, 8},
         false,
         {0, 0, 100}},
        {"RGBA half past the bottom edge",
         SPA_VIDEO_FORMAT_RGBA,
         {0, 28, 8, 8},
         false,
         {100, 0, 0}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        picture_.Reset();
        picture_.SetShape({kWidth, kHeight, FindFormat(c.format)});
        picture_.MakeZone(
            0,
            {static_cast<std::uint16_t>(c.rect.x), static_cast<std::uint16_t>(c.rect.y),
             static_cast<std::uint16_t>(c.rect.width), static_cast<std::uint16_t>(c.rect.height)});
        const HandBuffer& buffer = Deliver(Kind::Picture, 200);
        Tick();
        const ZoneRead read = picture_.ReadZone(0);
        EXPECT_TRUE(read.pictured);
        EXPECT_TRUE(read.changed);
        EXPECT_EQ(InBuffer(read.pixels, buffer), c.inPlace);
        const halo::ChannelAverages averages = halo::AverageBlock(read.pixels);
        EXPECT_EQ((std::array<int, 3>{averages.red, averages.green, averages.blue}), c.averages);
        picture_.EndTick();
        // Read again with nothing new: unchanged, and the same pixels.
        Tick();
        const ZoneRead again = picture_.ReadZone(0);
        EXPECT_FALSE(again.changed);
        EXPECT_EQ(halo::AverageBlock(again.pixels).red, averages.red);
        picture_.EndTick();
    }
}

// Tick after tick, each new buffer (with damage on the zone, without damage information, or with
// damage elsewhere) is read in place when it can have changed the zone, and only then.
TEST_F(KeptPictureTest, EachTickReadsTheNewestBufferWhereTheZoneChanged) {
    picture_.MakeZone(0, {0, 0, 8, 8});
    struct Step {
        bool withDamage;
        std::vector<DamageRect> damage;
        bool changed;
    };
    const Step steps[] = {{false, {}, true},
                          {true, {{2, 2, 1, 1}}, true},
                          {true, {{40, 20, 4, 4}}, false},
                          {false, {}, true},
                          {true, {{0, 0, 64, 32}}, true}};
    std::uint8_t blue = 1;
    std::uint8_t shown = 0;
    for (const Step& step : steps) {
        ++blue;
        const HandBuffer& buffer = Deliver(Kind::Picture, blue, step.withDamage, step.damage);
        Tick();
        const ZoneRead read = picture_.ReadZone(0);
        EXPECT_EQ(read.changed, step.changed) << int{blue};
        if (read.changed) {
            EXPECT_TRUE(InBuffer(read.pixels, buffer)) << int{blue};
            shown = halo::AverageBlock(read.pixels).blue;
            EXPECT_EQ(shown, blue);
        }
        picture_.EndTick();
    }
}

TEST_F(KeptPictureTest, AZoneHasNoPictureUntilTheFirstBufferAndAfterBeingMadeAgain) {
    picture_.MakeZone(0, {0, 0, 8, 8});
    Tick();
    EXPECT_FALSE(picture_.ReadZone(0).pictured);
    Deliver(Kind::Empty, 1);  // a pointer-only update is no picture
    Tick();
    EXPECT_FALSE(picture_.ReadZone(0).pictured);
    Deliver(Kind::Picture, 1);
    Tick();
    EXPECT_TRUE(picture_.ReadZone(0).pictured);
    // A zone made again is read from the picture there is: it has one at once.
    picture_.MakeZone(0, {0, 0, 4, 4});
    const ZoneRead remade = picture_.ReadZone(0);
    EXPECT_TRUE(remade.pictured);
    EXPECT_TRUE(remade.changed);
    EXPECT_EQ(remade.pixels.width, 4);
    picture_.EndTick();
    // A new stream (the cast came back): nothing of the screen until its first buffer.
    picture_.Reset();
    picture_.SetShape({kWidth, kHeight, FindFormat(SPA_VIDEO_FORMAT_BGRx)});
    Tick();
    EXPECT_FALSE(picture_.ReadZone(0).pictured);
    picture_.EndTick();
}

// Over a sleep no buffer is held; what came during it, or the newest before it, is what the
// zones show after the wake until a new picture comes, which is then read in place again.
TEST_F(KeptPictureTest, NoBufferIsHeldAsleepAndTheWakeShowsTheNewestPicture) {
    for (const bool changeAsleep : {false, true}) {
        SCOPED_TRACE(changeAsleep ? "a change during the sleep" : "no change during the sleep");
        picture_.Reset();
        picture_.SetShape({kWidth, kHeight, FindFormat(SPA_VIDEO_FORMAT_BGRx)});
        queue_.givenBack.clear();
        picture_.MakeZone(0, {0, 0, 8, 8});
        picture_.MakeZone(1, {48, 16, 8, 8});
        HandBuffer& first = Deliver(Kind::Picture, 1);
        Tick();
        picture_.ReadZone(0);
        picture_.ReadZone(1);
        picture_.EndTick();
        HandBuffer& second = Deliver(Kind::Picture, 2, true, {{50, 20, 1, 1}});

        picture_.Suspend(queue_);
        EXPECT_TRUE(queue_.WasGivenBack(first));
        EXPECT_TRUE(queue_.WasGivenBack(second));
        std::uint8_t newest = 2;
        if (changeAsleep) {
            HandBuffer& asleep = Deliver(Kind::Picture, 3, true, {{0, 0, 1, 1}});
            EXPECT_TRUE(queue_.WasGivenBack(asleep));
            newest = 3;
        }
        picture_.Resume();
        Tick();
        for (const int zone : {0, 1}) {
            const ZoneRead read = picture_.ReadZone(zone);
            EXPECT_TRUE(read.pictured) << zone;
            EXPECT_TRUE(read.changed) << zone;
            EXPECT_EQ(halo::AverageBlock(read.pixels).blue, newest) << zone;
        }
        picture_.EndTick();

        HandBuffer& awake = Deliver(Kind::Picture, 4, true, {{0, 0, 1, 1}});
        Tick();
        const ZoneRead read = picture_.ReadZone(0);
        EXPECT_TRUE(InBuffer(read.pixels, awake));
        EXPECT_EQ(halo::AverageBlock(read.pixels).blue, 4);
        EXPECT_FALSE(queue_.WasGivenBack(awake));
        picture_.EndTick();
    }
}

// PipeWire's thread, told that the pinned buffer goes away, waits until the tick reading its
// memory has ended.
TEST_F(KeptPictureTest, ABufferGoesAwayOnlyOnceTheTickReadingItEnded) {
    picture_.MakeZone(0, {0, 0, 8, 8});
    HandBuffer& first = Deliver(Kind::Picture, 1);
    Tick();
    const ZoneRead read = picture_.ReadZone(0);
    ASSERT_TRUE(InBuffer(read.pixels, first));
    std::atomic<bool> forgotten{false};
    std::thread pipewire([&] {
        picture_.Forget(&first.outer);
        forgotten.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(forgotten.load());
    EXPECT_EQ(halo::AverageBlock(read.pixels).blue, 1);  // still the buffer's memory
    picture_.EndTick();
    pipewire.join();
    EXPECT_TRUE(forgotten.load());
    Tick();
    EXPECT_FALSE(picture_.ReadZone(0).pictured);
    picture_.EndTick();
}

}  // namespace
}  // namespace halo::linux_layer
