// The frame tick allocates nothing: Halovane started on the quiet fakes runs 1000 ticks while
// every global operator new and delete of this test program is counted, once with 3-byte
// capture pixels (Windows bitmaps) and once with 4-byte pixels (X11 and Wayland images).
//
// The replacements below serve the whole halo_tests program. They forward to malloc and free
// (or the aligned allocation functions) and behave as the library's own versions do, throwing
// std::bad_alloc or returning null as each form requires, so the other tests see no change.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "halovane/colour_pipeline.h"
#include "halovane/halovane_app.h"
#include "link/controller_output.h"
#include "link/device_link.h"
#include "tools/fakes/fake_d2xx.h"
#include "tools/fakes/fake_halovane_platform.h"
#include "tools/fakes/fake_screen_capture.h"

#if defined(_WIN32)
#include <malloc.h>
#endif

namespace {

std::atomic<std::uint64_t> allocationCount{0};
std::atomic<std::uint64_t> releaseCount{0};

void* Allocate(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (size == 0) {
        size = 1;
    }
    for (;;) {
        if (void* memory = std::malloc(size)) {
            return memory;
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    std::size_t align = static_cast<std::size_t>(alignment);
    if (align < sizeof(void*)) {
        align = sizeof(void*);
    }
    // aligned_alloc wants a size that is a multiple of the alignment.
    if (size > SIZE_MAX - align) {
        throw std::bad_alloc();
    }
    const std::size_t rounded = (size == 0 ? align : (size + align - 1) / align * align);
    for (;;) {
#if defined(_WIN32)
        void* memory = _aligned_malloc(rounded, align);
#else
        void* memory = std::aligned_alloc(align, rounded);
#endif
        if (memory != nullptr) {
            return memory;
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

void Release(void* memory) noexcept {
    if (memory != nullptr) {
        releaseCount.fetch_add(1, std::memory_order_relaxed);
        std::free(memory);
    }
}

void ReleaseAligned(void* memory) noexcept {
    if (memory != nullptr) {
        releaseCount.fetch_add(1, std::memory_order_relaxed);
#if defined(_WIN32)
        _aligned_free(memory);
#else
        std::free(memory);
#endif
    }
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return AllocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return AllocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* memory) noexcept {
    Release(memory);
}
void operator delete[](void* memory) noexcept {
    Release(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    Release(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    Release(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    Release(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    Release(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    ReleaseAligned(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    ReleaseAligned(memory);
}
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    ReleaseAligned(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    ReleaseAligned(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    ReleaseAligned(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    ReleaseAligned(memory);
}

namespace halovane {
namespace {

namespace fs = std::filesystem;

struct HeapCounts {
    std::uint64_t allocations;
    std::uint64_t releases;
};

HeapCounts Counts() {
    return {allocationCount.load(std::memory_order_relaxed),
            releaseCount.load(std::memory_order_relaxed)};
}

// Keeps the compiler from dropping an allocation whose result is not otherwise used.
void* volatile sink = nullptr;

// The counters must see every form of new and delete, or a count of zero would prove nothing.
TEST(CountingAllocator, SeesEveryFormOfNewAndDelete) {
    struct alignas(64) Wide {
        std::uint8_t bytes[64];
    };
    const HeapCounts before = Counts();
    int* single = new int(1);
    sink = single;
    delete single;
    int* array = new int[3]{};
    sink = array;
    delete[] array;
    int* quiet = new (std::nothrow) int(2);
    sink = quiet;
    delete quiet;
    Wide* wide = new Wide{};
    sink = wide;
    delete wide;
    Wide* wideArray = new Wide[2]{};
    sink = wideArray;
    delete[] wideArray;
    void* raw = ::operator new (10, std::align_val_t{32}, std::nothrow);
    sink = raw;
    const std::uintptr_t rawAddress = reinterpret_cast<std::uintptr_t>(raw);
    ::operator delete (raw, std::align_val_t{32}, std::nothrow);
    const HeapCounts after = Counts();

    EXPECT_EQ(after.allocations - before.allocations, 6u);
    EXPECT_EQ(after.releases - before.releases, 6u);
    EXPECT_EQ(rawAddress % 32, 0u);
}

// The settings of the shipped config.txt: all 14 zones, 42 colour bytes, a 20 ms period.
std::string ShippedConfig() {
    struct Zone {
        const char* stem;
        int x, y, w, h;
    };
    constexpr std::array<Zone, 14> zones = {{{"Right", 90, 75, 10, 25},
                                             {"Left", 0, 0, 10, 25},
                                             {"Top", 10, 0, 27, 15},
                                             {"Bottom", 63, 85, 27, 15},
                                             {"Right1", 90, 50, 10, 25},
                                             {"Left1", 0, 25, 10, 25},
                                             {"Top1", 37, 0, 26, 15},
                                             {"Bottom1", 37, 85, 26, 15},
                                             {"Right2", 90, 25, 10, 25},
                                             {"Left2", 0, 50, 10, 25},
                                             {"Top2", 63, 0, 27, 15},
                                             {"Bottom2", 10, 85, 27, 15},
                                             {"Right3", 90, 0, 10, 25},
                                             {"Left3", 0, 75, 10, 25}}};
    std::string text =
        "Channels = 42;\nThreshold = 10;\nTimerFrame = 20;\nBrightness = 0;\n"
        "Saturation = 64;\nHue_Red = 128;\nHue_Green = 128;\nHue_Blue = 128;\n";
    for (const Zone& zone : zones) {
        const std::string stem = zone.stem;
        text += stem + "_X = " + std::to_string(zone.x) + ";\n" + stem +
                "_Y = " + std::to_string(zone.y) + ";\n" + stem + "_W = " + std::to_string(zone.w) +
                ";\n" + stem + "_H = " + std::to_string(zone.h) + ";\n";
    }
    return text;
}

// Each test runs in a folder of its own holding the shipped config.txt.
class TickAllocationTestBase : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / "halovane_tick_allocation";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        previous_ = fs::current_path();
        fs::current_path(folder_);
        std::ofstream("config.txt", std::ios::binary) << ShippedConfig();
    }
    void TearDown() override {
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path folder_;
    fs::path previous_;
};

class TickAllocationTest : public TickAllocationTestBase,
                           public ::testing::WithParamInterface<halo::PixelFormat> {};
using TickAllocationDdpTest = TickAllocationTestBase;
using TickAllocationLightTest = TickAllocationTestBase;

TEST_P(TickAllocationTest, ThousandTicksAllocateNothing) {
    constexpr int kTicks = 1000;
    halo::FakeD2xx driver;
    driver.recordCalls = false;
    FakeHalovanePlatform platform;
    FakeScreenCapture screen{platform.log};
    screen.logCaptures = false;
    screen.size = {1920, 1080};
    screen.pixelFormat = GetParam();
    for (int zone = 0; zone < 14; ++zone) {
        screen.zoneColour[zone] = {static_cast<std::uint8_t>(18 * zone),
                                   static_cast<std::uint8_t>(255 - 9 * zone),
                                   static_cast<std::uint8_t>(40 + 5 * zone)};
    }
    // Half the zones say their pixels did not change: their colours are reused.
    for (int zone = 1; zone < 14; zone += 2) {
        screen.reportUnchanged[zone] = true;
    }
    halo::DeviceLink link{driver.Api(), platform};
    HalovaneApp app{platform, screen, link, &screen};
    app.OnStart();
    ASSERT_TRUE(platform.boxes.empty());
    ASSERT_TRUE(app.CaptureReady());
    ASSERT_EQ(app.FrameLength(), 43);
    // The fake platform logs every switch of the timer; room for those lines is made here so
    // that the log's growth is not counted against the program.
    platform.log.reserve(platform.log.size() + 2 * kTicks + 16);

    const HeapCounts before = Counts();
    for (int tick = 0; tick < kTicks; ++tick) {
        app.OnTick();
    }
    const HeapCounts after = Counts();

    EXPECT_EQ(after.allocations - before.allocations, 0u);
    EXPECT_EQ(after.releases - before.releases, 0u);
    // The ticks did their work: every zone sampled, every frame written, no error.
    EXPECT_EQ(screen.captures, 14 * kTicks);
    EXPECT_EQ(driver.CallCount(halo::D2xxFunction::Write), static_cast<std::size_t>(kTicks));
    EXPECT_TRUE(platform.boxes.empty());
    EXPECT_TRUE(app.TimerEnabled());
    EXPECT_EQ(link.FrameBuffer[0], 0xFF);
    // Every slot carries its solid zone's colour after the shipped adjustments, whatever the
    // pixel format.
    const halo::Adjustments shipped{.Saturation = 64,
                                    .Brightness = 0,
                                    .RedGain = 128,
                                    .GreenGain = 128,
                                    .BlueGain = 128,
                                    .Threshold = 10};
    for (int zone = 0; zone < 14; ++zone) {
        const std::array<std::uint8_t, 3>& colour = screen.zoneColour[zone];
        std::uint8_t expected[3] = {};
        halo::AdjustColour({colour[0], colour[1], colour[2]}, shipped, expected);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(link.FrameBuffer[1 + 3 * zone + c], expected[c])
                << "zone " << zone << " channel " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, TickAllocationTest,
                         ::testing::Values(halo::PixelFormat::Bgr24, halo::PixelFormat::Bgrx32),
                         [](const ::testing::TestParamInfo<halo::PixelFormat>& param) {
                             return std::string(param.param == halo::PixelFormat::Bgrx32 ? "bgrx32"
                                                                                         : "bgr24");
                         });

// With smoothing and gamma on and every zone changing at every tick (each step a cut or a fade),
// the ticks still allocate nothing.
TEST_F(TickAllocationLightTest, ThousandTicksWithTheLightOnAllocateNothing) {
    constexpr int kTicks = 1000;
    std::ofstream("config.txt", std::ios::binary | std::ios::app)
        << "Smoothing = 150;\nGamma_Red = 220;\nGamma_Green = 180;\nGamma_Blue = 250;\n";
    halo::FakeD2xx driver;
    driver.recordCalls = false;
    FakeHalovanePlatform platform;
    FakeScreenCapture screen{platform.log};
    screen.logCaptures = false;
    screen.size = {1920, 1080};
    halo::DeviceLink link{driver.Api(), platform};
    HalovaneApp app{platform, screen, link};
    app.OnStart();
    ASSERT_TRUE(platform.boxes.empty());
    ASSERT_EQ(app.Light().smoothingMs, 150);
    platform.log.reserve(platform.log.size() + 2 * kTicks + 16);

    const HeapCounts before = Counts();
    for (int tick = 0; tick < kTicks; ++tick) {
        for (std::size_t zone = 0; zone < 14; ++zone) {
            screen.zoneColour[zone].fill(static_cast<std::uint8_t>(tick % 3 == 0 ? 250 : tick));
        }
        app.OnTick();
    }
    const HeapCounts after = Counts();

    EXPECT_EQ(after.allocations - before.allocations, 0u);
    EXPECT_EQ(after.releases - before.releases, 0u);
    EXPECT_EQ(driver.CallCount(halo::D2xxFunction::Write), static_cast<std::size_t>(kTicks));
}

// The same ticks through a DDP output of 300 LEDs: the frame is spread over the strip, split in
// packets and sent on a non-blocking socket to a port of this machine where nobody listens, so
// the refusals the network answers are met too.
TEST_F(TickAllocationDdpTest, ThousandTicksThroughADdpOutputAllocateNothing) {
    constexpr int kTicks = 1000;
    FakeHalovanePlatform platform;
    FakeScreenCapture screen{platform.log};
    screen.logCaptures = false;
    screen.size = {1920, 1080};
    halo::ControllerText controller = halo::ParseControllerText("ddp:127.0.0.1:9");
    halo::LedOutputSetup setup;
    setup.map = halo::SpreadLeds(300);
    halo::ControllerOutput output = halo::MakeControllerOutput(controller, setup, nullptr);
    ASSERT_EQ(output.error, "");
    halo::DeviceLink link{output.driver, platform};
    HalovaneApp app{platform, screen, link, &screen};
    app.OnStart();
    ASSERT_TRUE(platform.boxes.empty());
    for (int tick = 0; tick < 10; ++tick) {
        app.OnTick();
    }
    platform.log.reserve(platform.log.size() + 2 * kTicks + 16);

    const HeapCounts before = Counts();
    for (int tick = 0; tick < kTicks; ++tick) {
        app.OnTick();
    }
    const HeapCounts after = Counts();

    EXPECT_EQ(after.allocations - before.allocations, 0u);
    EXPECT_EQ(after.releases - before.releases, 0u);
    EXPECT_TRUE(platform.boxes.empty());
    EXPECT_TRUE(app.TimerEnabled());
}

}  // namespace
}  // namespace halovane
