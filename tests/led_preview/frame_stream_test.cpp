#include "tools/led_preview/frame_stream.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <string>
#include <vector>

namespace halo::preview {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Collected : FrameSink {
    std::vector<Bytes> frames;
    void OnFrame(std::span<const std::uint8_t> colours) override {
        frames.emplace_back(colours.begin(), colours.end());
    }
};

// A whole 43-byte frame whose 42 colour bytes count up from `first` (wrapping at 256).
Bytes Frame(std::uint8_t first) {
    Bytes frame{kSyncByte};
    for (int i = 0; i < 42; ++i) {
        frame.push_back(static_cast<std::uint8_t>(first + i));
    }
    return frame;
}

Bytes Colours(const Bytes& frame) {
    return Bytes(frame.begin() + 1, frame.end());
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Frames with 0xFF at colour positions: a white zone, and a frame that is 0xFF throughout.
const Bytes kWhiteZone = [] {
    Bytes frame = Frame(0x10);
    frame[4] = frame[5] = frame[6] = 0xFF;  // zone 2 at full strength
    return frame;
}();
const Bytes kAllWhite(43, 0xFF);
const Bytes kA = Frame(0x00);
const Bytes kB = Frame(0x40);
const Bytes kC = Frame(0x80);

struct StreamCase {
    const char* name;
    Bytes stream;
    std::vector<std::size_t> pieces;  // sizes the stream is fed in; the rest in one piece
    std::vector<Bytes> frames;        // the colour bytes handed on, in order
    std::uint64_t dropped;
    std::uint64_t lostSync;
    std::size_t pending;  // bytes held at the end
};

// Test names and failure messages show the case's name rather than its bytes.
void PrintTo(const StreamCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameStreamCases : public ::testing::TestWithParam<StreamCase> {};

TEST_P(FrameStreamCases, SplitsTheStream) {
    const StreamCase& c = GetParam();
    FrameStream stream(42);
    Collected sink;
    std::size_t offset = 0;
    for (const std::size_t piece : c.pieces) {
        stream.Feed(std::span<const std::uint8_t>(c.stream.data() + offset, piece), sink);
        offset += piece;
    }
    stream.Feed(std::span<const std::uint8_t>(c.stream.data() + offset, c.stream.size() - offset),
                sink);

    EXPECT_EQ(sink.frames, c.frames);
    EXPECT_EQ(stream.Frames(), c.frames.size());
    EXPECT_EQ(stream.DroppedBytes(), c.dropped);
    EXPECT_EQ(stream.LostSync(), c.lostSync);
    EXPECT_EQ(stream.PendingBytes(), c.pending);
    // Every byte is in a frame, dropped, or still held.
    EXPECT_EQ(43 * stream.Frames() + stream.DroppedBytes() + stream.PendingBytes(),
              c.stream.size());
}

// A frame that lost its last 23 bytes on the line, completed by the first 23 of the next one.
Bytes CutFrameColours(const Bytes& cut, const Bytes& next) {
    Bytes colours(cut.begin() + 1, cut.begin() + 20);
    colours.insert(colours.end(), next.begin(), next.begin() + 23);
    return colours;
}

const StreamCase kStreamCases[] = {
    // The first frame is confirmed by the next one's sync byte; from then on each frame is
    // handed on with its last byte.
    {"WholeFrames", Join({kA, kB, kC}), {}, {Colours(kA), Colours(kB), Colours(kC)}, 0, 0, 0},
    {"FrameThenPartOfTheNext",
     Join({kA, kB, Bytes(kC.begin(), kC.begin() + 10)}),
     {},
     {Colours(kA), Colours(kB)},
     0,
     0,
     10},
    {"ByteByByte",
     Join({kA, kB}),
     std::vector<std::size_t>(85, 1),
     {Colours(kA), Colours(kB)},
     0,
     0,
     0},
    {"SplitInsideTheColoursAndRightAfterTheSync",
     Join({kA, kB, kC}),
     {1, 30, 13, 1, 41, 2},
     {Colours(kA), Colours(kB), Colours(kC)},
     0,
     0,
     0},
    {"SplitAtFrameBoundaries", Join({kA, kB}), {43, 43}, {Colours(kA), Colours(kB)}, 0, 0, 0},
    // Inside a frame 0xFF is colour data: no frame is cut short or resynchronised.
    {"FullStrengthColoursAreData",
     Join({kWhiteZone, kAllWhite, kA}),
     {5, 3},
     {Colours(kWhiteZone), Colours(kAllWhite), Colours(kA)},
     0,
     0,
     0},
    // Bytes between frames are dropped; the next 0xFF starts a candidate that the following
    // frame's sync byte confirms.
    {"GarbageBetweenFrames",
     Join({kA, kB, {0x01, 0x02, 0x03}, kC, kA}),
     {},
     {Colours(kA), Colours(kB), Colours(kC), Colours(kA)},
     3,
     1,
     0},
    {"CandidateWaitsForConfirmation",
     Join({kA, kB, {0x01}, kC}),
     {},
     {Colours(kA), Colours(kB)},
     1,
     1,
     43},
    // Joined in the middle of a frame: its rest is dropped.
    {"StartsMidFrame",
     Join({Bytes(kA.begin() + 20, kA.end()), kB, kC}),
     {},
     {Colours(kB), Colours(kC)},
     23,
     0,
     0},
    // Joined right at a full-strength colour: the false candidates are rejected one by one when
    // their frame-end byte is no sync byte.
    {"StartsOnAFullStrengthColour",
     Join({Bytes(kWhiteZone.begin() + 5, kWhiteZone.end()), kA, kB, kC}),
     {},
     {Colours(kA), Colours(kB), Colours(kC)},
     38,
     0,
     0},
    // Garbage holding a 0xFF: the false candidate it starts fails, and the hunt finds the real
    // frame among the candidate's own bytes.
    {"GarbageWithASyncByte",
     Join({kA, kB, {0x10, 0xFF, 0x20}, kC, kA, kB}),
     {90, 7, 50},
     {Colours(kA), Colours(kB), Colours(kC), Colours(kA), Colours(kB)},
     3,
     1,
     0},
    // A frame that lost bytes is completed with the next frame's first bytes (nothing shows
    // the loss yet); the rest of that frame is dropped and the stream finds the frames again.
    {"FrameCutShort",
     Join({kA, kB, Bytes(kC.begin(), kC.begin() + 20), kA, kB, kC}),
     {},
     {Colours(kA), Colours(kB), CutFrameColours(kC, kA), Colours(kB), Colours(kC)},
     20,
     1,
     0},
};

INSTANTIATE_TEST_SUITE_P(Streams, FrameStreamCases, ::testing::ValuesIn(kStreamCases),
                         [](const ::testing::TestParamInfo<StreamCase>& test) {
                             return std::string(test.param.name);
                         });

// Other frame lengths, as "Channels" sets them: a frame of the sync byte alone, and one zone.
TEST(FrameStream, FrameLengthFollowsTheSettings) {
    {
        FrameStream stream(0);
        Collected sink;
        const Bytes bytes = {0xFF, 0xFF, 0x00, 0xFF};
        stream.Feed(bytes, sink);
        EXPECT_EQ(sink.frames.size(), 2u);  // the last 0xFF, after garbage, waits to be confirmed
        EXPECT_EQ(stream.DroppedBytes(), 1u);
        EXPECT_EQ(stream.LostSync(), 1u);
        EXPECT_EQ(stream.PendingBytes(), 1u);
    }
    {
        FrameStream stream(3);
        Collected sink;
        const Bytes bytes = {0xFF, 1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 4, 5, 6};
        stream.Feed(bytes, sink);
        EXPECT_EQ(sink.frames, (std::vector<Bytes>{{1, 2, 3}, {0xFF, 0xFF, 0xFF}, {4, 5, 6}}));
    }
    FrameStream longest(1000);
    EXPECT_EQ(longest.ColourBytes(), FrameStream::kMaxColourBytes);
}

// Frames that repeat a 0xFF at the same colour position can only be told from the sync byte by
// where the stream started: taken up at that position, they stay out of step (every "frame"
// then straddles two real ones), as the bytes allow nothing else.
TEST(FrameStream, RepeatingFullStrengthColourIsAmbiguousWhenJoinedMidFrame) {
    FrameStream stream(42);
    Collected sink;
    Bytes bytes(kWhiteZone.begin() + 4, kWhiteZone.end());  // starts at zone 2's red 0xFF
    for (int i = 0; i < 3; ++i) {
        bytes.insert(bytes.end(), kWhiteZone.begin(), kWhiteZone.end());
    }
    stream.Feed(bytes, sink);
    ASSERT_FALSE(sink.frames.empty());
    EXPECT_NE(sink.frames.front(), Colours(kWhiteZone));
    EXPECT_EQ(stream.DroppedBytes(), 0u);
}

}  // namespace
}  // namespace halo::preview
