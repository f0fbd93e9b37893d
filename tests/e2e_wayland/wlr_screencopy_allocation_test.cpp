// Capturing allocates nothing of its own: after a few warm-up ticks, WlrScreencopyCapture reads
// zones on the output, across its edges and beyond it while every malloc, calloc and realloc of
// this process (libwayland's included) is counted. libwayland allocates for every message it
// sends or receives and for every new protocol object; a tick after a change costs two screen
// copies' messages (the damage probe's and the whole output's: the frame objects, their requests
// and events), whatever the number and size of the zones. Between the counted ticks the output
// changes colour, so that each takes a new copy. The yardstick is a bare round trip on a connection
// of our own.
//
// The C allocation functions of the whole test program are replaced by counting ones
// (tests/support/counting_allocator.cpp). Built only without the sanitizers, which bring
// allocators of their own.

#include <gtest/gtest.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/linux/screen/wlroots/wlr_screencopy_capture.h"
#include "tests/support/counting_allocator.h"

namespace {

using halo::linux_layer::WlrScreencopyCapture;

// Changes the session output's colour (one of two) and leaves the compositor the time to copy it.
void ChangeTheOutput(int run) {
    const std::string command = std::string("swaymsg output HEADLESS-1 bg \"") +
                                (run % 2 == 0 ? "#103050" : "#503010") +
                                "\" solid_color >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

// The C allocations `work` makes, run `times` times with a pause between runs (as the program's
// timer leaves one between ticks, in which the output changes) that is not counted.
template <typename Work>
std::uint64_t AllocationsOf(int times, Work&& work) {
    std::uint64_t total = 0;
    for (int i = 0; i < times; ++i) {
        halo::testing::StartCountingAllocations();
        work();
        total += halo::testing::StopCountingAllocations();
        ChangeTheOutput(i);
    }
    return total;
}

// Ticks until no copy or damage probe has been answered for 300 ms (a loaded compositor may
// still be drawing the last colour), 5 s at most.
template <typename Tick>
void TickUntilQuiet(const WlrScreencopyCapture& capture, Tick&& tick) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    Clock::time_point quietSince = Clock::now();
    WlrScreencopyCapture::Counts last = capture.GetCounts();
    while (Clock::now() < deadline && Clock::now() - quietSince < std::chrono::milliseconds(300)) {
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const WlrScreencopyCapture::Counts now = capture.GetCounts();
        if (now.snapshots != last.snapshots || now.probes != last.probes) {
            quietSince = Clock::now();
            last = now;
        }
    }
}

TEST(WlrScreencopyAllocation, ATickAllocatesOnlyItsCopiesMessagesWhateverTheZones) {
    if (std::getenv("WAYLAND_DISPLAY") == nullptr || std::getenv("SWAYSOCK") == nullptr) {
        GTEST_SKIP() << "not inside a sway session (run through sway-session)";
    }
    WlrScreencopyCapture capture;
    capture.Open();
    const halovane::ScreenSize screen = capture.Size();
    const auto width = static_cast<std::uint16_t>(screen.width);
    const auto height = static_cast<std::uint16_t>(screen.height);
    struct Zone {
        std::uint16_t x, y, width, height;
    };
    // On the output, across its right edge, its bottom edge and its corner, the whole output,
    // and off it.
    const Zone zones[] = {
        {10, 10, 40, 30},
        {static_cast<std::uint16_t>(width - 20), 20, 40, 30},
        {20, static_cast<std::uint16_t>(height - 10), 40, 30},
        {static_cast<std::uint16_t>(width - 10), static_cast<std::uint16_t>(height - 5), 20, 20},
        {0, 0, width, height},
        {static_cast<std::uint16_t>(width + 100), 10, 8, 8}};
    int shift = 0;
    auto makeZones = [&] {
        int zone = 0;
        for (const Zone& z : zones) {
            capture.PrepareZone(zone++,
                                {static_cast<std::uint16_t>(z.x + shift), z.y, z.width, z.height});
        }
    };
    makeZones();
    auto captureAll = [&] {
        for (int index = 0; index < static_cast<int>(std::size(zones)); ++index) {
            capture.CaptureZone(index);
        }
    };
    auto all = [&] {
        capture.BeginTick();
        captureAll();
    };

    wl_display* other = wl_display_connect(nullptr);
    ASSERT_NE(other, nullptr);
    for (int warmUp = 0; warmUp < 5; ++warmUp) {
        all();
        wl_display_roundtrip(other);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    constexpr int kTimes = 20;
    const std::uint64_t roundTrips = AllocationsOf(kTimes, [&] { wl_display_roundtrip(other); });
    const std::uint64_t snapshotsBefore = capture.GetCounts().snapshots;
    const std::uint64_t ticks = AllocationsOf(kTimes, all);
    wl_display_disconnect(other);
    // The output still: the last copy taken, no message comes or goes.
    TickUntilQuiet(capture, all);
    // Every zone made again one pixel further right or back, outside the count: the captures
    // then copy every zone again, from the same picture.
    const std::uint64_t copiesBefore = capture.GetCounts().zoneCopies;
    std::uint64_t movedTicks = 0;
    for (int tick = 0; tick < kTimes; ++tick) {
        shift = 1 - shift;
        makeZones();
        capture.BeginTick();
        halo::testing::StartCountingAllocations();
        captureAll();
        movedTicks += halo::testing::StopCountingAllocations();
    }
    // Nearly every counted tick took a copy.
    EXPECT_GE(capture.GetCounts().snapshots, snapshotsBefore + kTimes - 2);

    // A copy is a handful of messages (capture request, buffer, buffer_done, copy request,
    // flags, damage, ready, destroy), and a tick after a change has two; a round trip two
    // (sync request, done) and a new object.
    EXPECT_LE(ticks, roundTrips * 8) << ticks / kTimes << " allocations per tick, "
                                     << roundTrips / kTimes << " per bare round trip";
    // The zones' copies allocate nothing: ticks that copy every zone again from the same
    // picture allocate nothing at all.
    EXPECT_EQ(capture.GetCounts().zoneCopies, copiesBefore + 6 * kTimes);
    EXPECT_EQ(movedTicks, 0u);
}

}  // namespace
