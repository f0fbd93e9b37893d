// Reduction of pixel blocks to a zone's three bytes, each block size beside a memcpy of the
// same bytes into another buffer, measured in the same run, so that scripts/bench can report
// the reduction as a multiple of the time the machine needs to move the block.
//
// Names for 3-byte pixels (24-bit bitmaps): Memcpy/W/H, Reduce/W/H (the averaging and
// adjustments the frame tick runs), and Sum/<kernel>/W/H for each summing kernel the processor
// runs plus "reference", the plain per-pixel loop. The same for 4-byte pixels (blue, green, red,
// unused: X11 and Wayland images) under Bgrx32/: Bgrx32/Memcpy/W/H, Bgrx32/Reduce/W/H and
// Bgrx32/Sum/<kernel>/W/H. Every benchmark reports pixels per second as items_per_second.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "halovane/colour_pipeline.h"

namespace {

// A block as a bitmap or an image stores it: rows of 3 or 4 * width bytes padded to a multiple
// of 4, starting at a page boundary (as the memory of a device-independent bitmap or a
// shared-memory image does), filled with random bytes (the unused byte of 4-byte pixels too),
// and a second buffer of the same size for the memcpy baseline.
struct TestBlock {
    static constexpr std::size_t kPage = 4096;

    TestBlock(std::uint16_t w, std::uint16_t h, halo::PixelFormat f)
        : width(w),
          height(h),
          format(f),
          stride((static_cast<std::ptrdiff_t>(halo::BytesPerPixel(f)) * w + 3) / 4 * 4),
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

    halo::PixelBlock Block() const { return {pixels, stride, width, height, format}; }
    std::uint64_t Pixels() const { return std::uint64_t{width} * height; }

    std::uint16_t width;
    std::uint16_t height;
    halo::PixelFormat format;
    std::ptrdiff_t stride;
    std::size_t size;
    std::vector<std::uint8_t> pixelStore;
    std::vector<std::uint8_t> copyStore;
    std::uint8_t* pixels = nullptr;
    std::uint8_t* copy = nullptr;
};

// One block per size and format, shared by every benchmark of that size and format.
TestBlock& BlockOf(std::uint16_t width, std::uint16_t height,
                   halo::PixelFormat format = halo::PixelFormat::Bgr24) {
    static std::map<std::tuple<int, int, halo::PixelFormat>, std::unique_ptr<TestBlock>> blocks;
    std::unique_ptr<TestBlock>& block = blocks[{width, height, format}];
    if (!block) {
        block = std::make_unique<TestBlock>(width, height, format);
    }
    return *block;
}

void Memcpy(benchmark::State& state, std::uint16_t width, std::uint16_t height,
            halo::PixelFormat format) {
    TestBlock& block = BlockOf(width, height, format);
    for (auto _ : state) {
        std::memcpy(block.copy, block.pixels, block.size);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * block.Pixels()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size));
}

void Reduce(benchmark::State& state, std::uint16_t width, std::uint16_t height,
            halo::PixelFormat format) {
    const TestBlock& block = BlockOf(width, height, format);
    const halo::Adjustments adjustments{.Saturation = 64,
                                        .Brightness = 0,
                                        .RedGain = 128,
                                        .GreenGain = 128,
                                        .BlueGain = 128,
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
void Sum(benchmark::State& state, int kernel, std::uint16_t width, std::uint16_t height,
         halo::PixelFormat format) {
    const TestBlock& block = BlockOf(width, height, format);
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

// "" for 3-byte pixels, "Bgrx32/" for 4-byte pixels.
std::string FormatPrefix(halo::PixelFormat format) {
    return format == halo::PixelFormat::Bgrx32 ? "Bgrx32/" : "";
}

void RegisterPair(Size size, halo::PixelFormat format = halo::PixelFormat::Bgr24) {
    benchmark::RegisterBenchmark((FormatPrefix(format) + "Memcpy/" + SizeName(size)).c_str(),
                                 Memcpy, size.width, size.height, format)
        ->UseRealTime();
    benchmark::RegisterBenchmark((FormatPrefix(format) + "Reduce/" + SizeName(size)).c_str(),
                                 Reduce, size.width, size.height, format)
        ->UseRealTime();
}

[[maybe_unused]] const bool kRegistered = [] {
    for (const halo::PixelFormat format : {halo::PixelFormat::Bgr24, halo::PixelFormat::Bgrx32}) {
        const std::string prefix = FormatPrefix(format);
        for (const Size size : kBlockSizes) {
            RegisterPair(size, format);
            benchmark::RegisterBenchmark((prefix + "Sum/reference/" + SizeName(size)).c_str(), Sum,
                                         -1, size.width, size.height, format)
                ->UseRealTime();
            for (const halo::SumKernel kernel :
                 {halo::SumKernel::Portable, halo::SumKernel::Sse2, halo::SumKernel::Avx2}) {
                if (halo::SumKernelAvailable(kernel)) {
                    benchmark::RegisterBenchmark(
                        (prefix + "Sum/" + halo::SumKernelName(kernel) + "/" + SizeName(size))
                            .c_str(),
                        Sum, static_cast<int>(kernel), size.width, size.height, format)
                        ->UseRealTime();
                }
            }
        }
    }
    for (const Size size : kZoneAreaSizes) {
        RegisterPair(size);
    }
    return true;
}();

}  // namespace
