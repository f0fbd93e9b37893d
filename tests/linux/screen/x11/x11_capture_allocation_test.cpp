// Capturing allocates nothing of its own: after a few warm-up ticks, X11Capture reads zones on
// the screen, across its edges and beyond it, through shared memory and through GetImage
// requests, while every malloc, calloc and realloc of this process (Xlib's included) is
// counted. The X library allocates for each reply it receives; a capture may cost that and
// nothing more (XGetImage, for one, would add the image and its pixels every time). The zones'
// requests go out together through xcb, whose cost per reply is its buffer and list entry, and
// an entry in its table of replies read ahead: within the three allocations of a bare
// round trip through Xlib.
//
// The C allocation functions of the whole test program are replaced by counting ones
// (tests/support/counting_allocator.cpp), so everything else behaves as before. Built only
// without the sanitizers, which bring allocators of their own.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/linux/screen/x11/x11_capture.h"
#include "tests/support/child_process.h"
#include "tests/support/counting_allocator.h"

#include <X11/Xlib.h>

namespace {

using halo::linux_layer::X11Capture;
using halo::linux_layer::X11CaptureOptions;

// The C allocations `work` makes, run `times` times.
template <typename Work>
std::uint64_t AllocationsOf(int times, Work&& work) {
    halo::testing::StartCountingAllocations();
    for (int i = 0; i < times; ++i) {
        work();
    }
    return halo::testing::StopCountingAllocations();
}

// The screen stands still (every zone kept, as the server's damage says) or is painted over
// between the ticks (every zone copied again, after the damage events of the painting).
struct AllocationCase {
    bool sharedMemory;
    bool moving;
};

class X11CaptureAllocationTest : public ::testing::TestWithParam<AllocationCase> {};

TEST_P(X11CaptureAllocationTest, ACaptureAllocatesNoMoreThanABareRoundTrip) {
    halo::testing::PrivateXServer server("320x200x24");
    ASSERT_TRUE(server.Running());
    const std::string name = server.Name();
    X11Capture capture;
    X11CaptureOptions options;
    options.displayName = name.c_str();
    options.sharedMemory = GetParam().sharedMemory;
    capture.Open(options);
    struct Zone {
        std::uint16_t x, y, width, height;
    };
    // On the screen, across its right edge, its bottom edge and its corner, the whole screen;
    // each needs one request. The last zone lies off the screen and needs none.
    const Zone zones[] = {{10, 10, 40, 30},   {300, 20, 40, 30}, {20, 190, 40, 30},
                          {310, 195, 20, 20}, {0, 0, 320, 200},  {400, 10, 8, 8}};
    constexpr int kRequestsPerTick = 5;
    int zone = 0;
    for (const Zone& z : zones) {
        capture.PrepareZone(zone++, {z.x, z.y, z.width, z.height});
    }
    EXPECT_EQ(capture.ZoneUsesSharedMemory(0), GetParam().sharedMemory);
    auto tick = [&] {
        capture.BeginTick();
        for (int index = 0; index < static_cast<int>(std::size(zones)); ++index) {
            capture.CaptureZone(index);
        }
    };

    // Xlib over xcb allocates for every reply it waits for (its record of the pending
    // request, xcb's reply buffer): the yardstick is a bare round trip on a display of our own.
    // The same display paints the screen, outside the counts.
    Display* other = XOpenDisplay(name.c_str());
    ASSERT_NE(other, nullptr);
    const Window root = DefaultRootWindow(other);
    const GC gc = XCreateGC(other, root, 0, nullptr);
    unsigned long colour = 0;
    const auto paint = [&] {
        if (GetParam().moving) {
            XSetForeground(other, gc, colour += 0x010203);
            XFillRectangle(other, root, gc, 0, 0, 320, 200);
        }
        XSync(other, False);
        XSync(other, False);  // the damage events are on their way to the capture too
    };
    for (int warmUp = 0; warmUp < 3; ++warmUp) {
        paint();
        tick();
    }
    constexpr int kTimes = 200;
    const std::uint64_t roundTrips = AllocationsOf(kTimes, [&] { XSync(other, False); });
    const std::uint64_t copiesBefore = capture.CopiesAsked();
    std::uint64_t ticks = 0;
    for (int i = 0; i < kTimes; ++i) {
        paint();
        ticks += AllocationsOf(1, tick);
    }
    const std::uint64_t copies = capture.CopiesAsked() - copiesBefore;
    const std::uint64_t offScreen = AllocationsOf(kTimes, [&] { capture.CaptureZone(5); });
    XFreeGC(other, gc);
    XCloseDisplay(other);

    // A painting brings one damage event, which xcb reads into a buffer of its own.
    const std::uint64_t damageEvents = GetParam().moving && capture.FollowsDamage() ? kTimes : 0;
    EXPECT_LE(ticks, roundTrips * kRequestsPerTick + damageEvents)
        << ticks << " allocations in " << kTimes << " ticks, " << roundTrips
        << " in as many bare round trips";
    EXPECT_EQ(offScreen, 0u);
    // The painted screen's zones were copied on every tick, the still one's on none (with the
    // server's damage).
    if (GetParam().moving) {
        EXPECT_EQ(copies, std::uint64_t{kTimes} * kRequestsPerTick);
    } else if (capture.FollowsDamage()) {
        EXPECT_EQ(copies, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, X11CaptureAllocationTest,
                         ::testing::Values(AllocationCase{true, false},
                                           AllocationCase{false, false}, AllocationCase{true, true},
                                           AllocationCase{false, true}),
                         [](const ::testing::TestParamInfo<AllocationCase>& tested) {
                             return std::string(tested.param.sharedMemory ? "SharedMemory"
                                                                          : "GetImage") +
                                    (tested.param.moving ? "_Moving" : "_Still");
                         });

}  // namespace
