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

#include "platform/linux/screen/x11_capture.h"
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

class X11CaptureAllocationTest : public ::testing::TestWithParam<bool> {};

TEST_P(X11CaptureAllocationTest, ACaptureAllocatesNoMoreThanABareRoundTrip) {
    halo::testing::PrivateXServer server("320x200x24");
    ASSERT_TRUE(server.Running());
    const std::string name = server.Name();
    X11Capture capture;
    X11CaptureOptions options;
    options.displayName = name.c_str();
    options.sharedMemory = GetParam();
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
        capture.PrepareZone(zone++, z.width, z.height);
    }
    EXPECT_EQ(capture.ZoneUsesSharedMemory(0), GetParam());
    auto tick = [&] {
        int index = 0;
        for (const Zone& z : zones) {
            capture.CaptureZone(index++, z.x, z.y);
        }
    };

    // Xlib over xcb allocates for every reply it waits for (its record of the pending
    // request, xcb's reply buffer): the yardstick is a bare round trip on a display of our own.
    Display* other = XOpenDisplay(name.c_str());
    ASSERT_NE(other, nullptr);
    for (int warmUp = 0; warmUp < 3; ++warmUp) {
        tick();
        XSync(other, False);
    }
    constexpr int kTimes = 200;
    const std::uint64_t roundTrips = AllocationsOf(kTimes, [&] { XSync(other, False); });
    const std::uint64_t ticks = AllocationsOf(kTimes, tick);
    const std::uint64_t offScreen = AllocationsOf(kTimes, [&] { capture.CaptureZone(5, 400, 10); });
    XCloseDisplay(other);

    EXPECT_LE(ticks, roundTrips * kRequestsPerTick)
        << ticks / kTimes << " allocations per tick, " << roundTrips / kTimes
        << " per bare round trip";
    EXPECT_EQ(offScreen, 0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, X11CaptureAllocationTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& tested) {
                             return tested.param ? "SharedMemory" : "GetImage";
                         });

}  // namespace
