// Reduction of 24-bit pixel blocks to a zone's three bytes, each block size beside a memcpy of
// the same bytes into another buffer, measured in the same run, so that scripts/bench can
// report the reduction as a multiple of the time the machine needs to move the block.
//
// Names: Memcpy/W/H, Reduce/W/H (the averaging and adjustments the frame tick runs), and
// Sum/<kernel>/W/H for each summing kernel the processor runs plus "reference", the plain
// per-pixel loop. Every benchmark reports pixels per second as items_per_second.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "capture/colour_pipeline.h"

namespace {

// A block as a bitmap stores it: rows of 3 * width bytes padded to a multiple of 4, starting at
// a page boundary (as the memory of a device-independent bitmap does), filled with random
// bytes, and a second buffer of the same size for the memcpy baseline.
struct TestBlock {
    static constexpr std::size_t kPage = 4096;

    TestBlock(std::uint16_t w, std::uint16_t h)
        : width(w),
          height(h),
          stride((3 * std::ptrdiff_t{w} + 3) / 4 * 4),
          size(static_cast<std::size_t>(stride) * h) {
        pixelStore.resize(size + kPage);
        copyStore.resize(size + kPage);
        pixels = PageAligned(pixelStore);
        copy = PageAligned(copyStore);
        std::mt19937 random(w * 65536u + h);
        for (std::size_t i = 0; i < size; ++i) {
            pixels[i] = static_cast<std::uint8_t>(random() >> 24);
        }
    }

    static std::uint8_t* PageAligned(std::vector<std::uint8_t>& store) {
        const auto address = reinterpret_cast<std::uintptr_t>(store.data());
        return store.data() + (kPage - address % kPage) % kPage;
    }

    halo::PixelBlock Block() const { return {pixels, stride, width, height}; }
    std::uint64_t Pixels() const { return std::uint64_t{width} * height; }

    std::uint16_t width;
    std::uint16_t height;
    std::ptrdiff_t stride;
    std::size_t size;
    std::vector<std::uint8_t> pixelStore;
    std::vector<std::uint8_t> copyStore;
    std::uint8_t* pixels = nullptr;
    std::uint8_t* copy = nullptr;
};

// One block per size, shared by every benchmark of that size.
TestBlock& BlockOf(std::uint16_t width, std::uint16_t height) {
    static std::map<std::pair<int, int>, std::unique_ptr<TestBlock>> blocks;
    std::unique_ptr<TestBlock>& block = blocks[{width, height}];
    if (!block) {
        block = std::make_unique<TestBlock>(width, height);
    }
    return *block;
}

void Memcpy(benchmark::State& state, std::uint16_t width, std::uint16_t height) {
    TestBlock& block = BlockOf(width, height);
    for (auto _ : state) {
        std::memcpy(block.copy, block.pixels, block.size);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * block.Pixels()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size));
}

void Reduce(benchmark::State& state, std::uint16_t width, std::uint16_t height) {
    const TestBlock& block = BlockOf(width, height);
    const halo::Adjustments adjustments{.Saturation = 64,
                                        .Brightness = 0,
                                        .Hue_Red = 128,
                                        .Hue_Green = 128,
                                        .Hue_Blue = 128,
                                        .Threshold = 10};
    std::uint8_t rgb[3] = {};
    for (auto _ : state) {
        halo::ReduceBlock(block.Block(), adjustments, rgb);
        benchmark::DoNotOptimize(rgb);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * block.Pixels()));
    state.SetLabel(halo::SumKernelName(halo::FastestSumKernel()));
}

// kernel < 0: the plain per-pixel loop.
void Sum(benchmark::State& state, int kernel, std::uint16_t width, std::uint16_t height) {
    const TestBlock& block = BlockOf(width, height);
    for (auto _ : state) {
        halo::ChannelSums sums =
            kernel < 0 ? halo::SumBlockReference(block.Block())
                       : halo::SumBlock(block.Block(), static_cast<halo::SumKernel>(kernel));
        benchmark::DoNotOptimize(sums);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * block.Pixels()));
}

struct Size {
    std::uint16_t width, height;
};

// The block sizes of the report, and zones of 1% to 100% of a 3840 x 2160 screen in the
// screen's proportions (25% and 100% are the first two).
constexpr Size kBlockSizes[] = {{100, 100}, {480, 270}, {1920, 1080}, {3840, 2160}};
constexpr Size kZoneAreaSizes[] = {{384, 216}, {859, 483}, {1214, 683}, {2715, 1527}};

std::string SizeName(Size size) {
    return std::to_string(size.width) + "/" + std::to_string(size.height);
}

void RegisterPair(Size size) {
    benchmark::RegisterBenchmark(("Memcpy/" + SizeName(size)).c_str(), Memcpy, size.width,
                                 size.height)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("Reduce/" + SizeName(size)).c_str(), Reduce, size.width,
                                 size.height)
        ->UseRealTime();
}

[[maybe_unused]] const bool kRegistered = [] {
    for (const Size size : kBlockSizes) {
        RegisterPair(size);
        benchmark::RegisterBenchmark(("Sum/reference/" + SizeName(size)).c_str(), Sum, -1,
                                     size.width, size.height)
            ->UseRealTime();
        for (const halo::SumKernel kernel :
             {halo::SumKernel::Portable, halo::SumKernel::Sse2, halo::SumKernel::Avx2}) {
            if (halo::SumKernelAvailable(kernel)) {
                benchmark::RegisterBenchmark(
                    (std::string("Sum/") + halo::SumKernelName(kernel) + "/" + SizeName(size))
                        .c_str(),
                    Sum, static_cast<int>(kernel), size.width, size.height)
                    ->UseRealTime();
            }
        }
    }
    for (const Size size : kZoneAreaSizes) {
        RegisterPair(size);
    }
    return true;
}();

}  // namespace
