// What a 3840 x 2160 PipeWire frame costs the portal source: the whole-frame conversion the
// stream used to make of every frame on PipeWire's thread (the frame into a back buffer of
// blue, green, red order, then the zones out of it on the window thread), against reading
// the sample settings' zones straight out of the buffer the stream keeps, converting only them.
// Both run on the same picture in memory in the same run, in a red-first order (each pixel
// converted) and a blue-first one (rows copied as they are); the run ends with the ratio new / old
// of each. Then a whole tick with every zone changed: the zones copied out of the buffer and then
// reduced (the source before), reduced where they lie (the source now), and one plain memcpy pass
// over the same rectangles, the yardstick both are given in.
//
// halo_pipewire_bench [Google Benchmark options]

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/sample_layout.h"
#include "halovane/colour_pipeline.h"
#include "platform/linux/screen/zone_image.h"

namespace {

using halo::linux_layer::CopyClippedRect;
using halo::linux_layer::kBytesPerPixel;
using halo::linux_layer::RedBlue;
using halo::linux_layer::SourcePicture;

constexpr std::uint32_t kWidth = 3840;
constexpr std::uint32_t kHeight = 2160;

// The zones the sample settings lay out on the screen, as Halovane's start-up does.
const halo::bench::SampleLayout& Layout() {
    static const halo::bench::SampleLayout layout =
        halo::bench::LoadSampleLayout(HALO_SOURCE_DIR "/assets/config.txt", kWidth, kHeight);
    return layout;
}

// A buffer as the producer sends it, and the zones' images, made once.
struct Scene {
    std::vector<std::uint8_t> buffer;
    std::vector<std::uint8_t> back;  // the old path's converted frame
    std::array<std::vector<std::uint8_t>, halo::ZoneCount> zones;

    Scene() : buffer(kBytesPerPixel * kWidth * kHeight), back(buffer.size()) {
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            buffer[i] = static_cast<std::uint8_t>(i * 7 + (i >> 12));
        }
        for (std::size_t zone = 0; zone < halo::ZoneCount; ++zone) {
            const halo::ZoneRect& rect = Layout().zones[zone];
            zones[zone].resize(kBytesPerPixel * rect.W * rect.H);
        }
    }

    SourcePicture Picture(const std::vector<std::uint8_t>& rows) const {
        return {rows.data(), static_cast<std::ptrdiff_t>(kBytesPerPixel * kWidth), kWidth, kHeight};
    }

    // Runs `each` for every zone the sample settings send, with its rectangle.
    template <typename Each>
    static void ForEachZone(Each&& each) {
        for (std::size_t zone = 0; zone < halo::ZoneCount; ++zone) {
            const halo::ZoneRect& rect = Layout().zones[zone];
            if (rect.W != 0 && rect.H != 0 && Layout().Samples(static_cast<int>(zone) + 1)) {
                each(zone, rect);
            }
        }
    }

    const std::uint8_t* ZoneStart(const halo::ZoneRect& rect) const {
        return buffer.data() + kBytesPerPixel * (std::size_t{rect.Y} * kWidth + rect.X);
    }

    void CopyZones(const SourcePicture& picture, RedBlue order) {
        ForEachZone([&](std::size_t zone, const halo::ZoneRect& rect) {
            CopyClippedRect(picture, rect.X, rect.Y, order, zones[zone].data(),
                            kBytesPerPixel * rect.W, rect.W, rect.H);
        });
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

RedBlue Order(const benchmark::State& state) {
    return state.range(0) != 0 ? RedBlue::Swap : RedBlue::Keep;
}

// The old path, per frame: the whole frame converted into the back buffer, then the zones read
// out of it.
void BM_WholeFrameThenZones(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) {
        CopyClippedRect(scene.Picture(scene.buffer), 0, 0, Order(state), scene.back.data(),
                        kBytesPerPixel * kWidth, kWidth, kHeight);
        scene.CopyZones(scene.Picture(scene.back), RedBlue::Keep);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(scene.buffer.size()));
}

// The new path, per frame: the zones read straight out of the kept buffer, converted each.
void BM_ZonesFromTheBuffer(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) {
        scene.CopyZones(scene.Picture(scene.buffer), Order(state));
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_WholeFrameThenZones)->ArgName("redFirst")->Arg(1)->Arg(0);
BENCHMARK(BM_ZonesFromTheBuffer)->ArgName("redFirst")->Arg(1)->Arg(0);

// A tick when every zone changed, as the portal source did it: each zone copied out of the pinned
// buffer into its image (converted), then the image reduced to the zone's colour.
void BM_TickCopyThenReduce(benchmark::State& state) {
    Scene& scene = TheScene();
    std::uint8_t frame[3 * halo::ZoneCount] = {};
    for (auto _ : state) {
        scene.CopyZones(scene.Picture(scene.buffer), Order(state));
        scene.ForEachZone([&](std::size_t zone, const halo::ZoneRect& rect) {
            halo::ReduceBlock(
                {scene.zones[zone].data(), static_cast<std::ptrdiff_t>(kBytesPerPixel * rect.W),
                 rect.W, rect.H, halo::PixelFormat::Bgrx32},
                Layout().adjustments, frame + 3 * zone);
        });
        benchmark::DoNotOptimize(frame);
    }
}

// The same tick as the source does it now: each zone reduced where it lies in the buffer, in the
// buffer's own byte order.
void BM_TickReduceInPlace(benchmark::State& state) {
    Scene& scene = TheScene();
    const halo::PixelFormat format =
        Order(state) == RedBlue::Swap ? halo::PixelFormat::Rgbx32 : halo::PixelFormat::Bgrx32;
    std::uint8_t frame[3 * halo::ZoneCount] = {};
    for (auto _ : state) {
        scene.ForEachZone([&](std::size_t zone, const halo::ZoneRect& rect) {
            halo::ReduceBlock(
                {scene.ZoneStart(rect), static_cast<std::ptrdiff_t>(kBytesPerPixel * kWidth),
                 rect.W, rect.H, format},
                Layout().adjustments, frame + 3 * zone);
        });
        benchmark::DoNotOptimize(frame);
    }
}

// The yardstick: one plain pass over the same bytes, each zone's rows copied with memcpy.
void BM_TickPlainPass(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) {
        scene.ForEachZone([&](std::size_t zone, const halo::ZoneRect& rect) {
            const std::size_t row = kBytesPerPixel * rect.W;
            for (std::uint32_t r = 0; r < rect.H; ++r) {
                std::memcpy(scene.zones[zone].data() + r * row,
                            scene.ZoneStart(rect) + std::size_t{r} * kBytesPerPixel * kWidth, row);
            }
        });
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_TickCopyThenReduce)->ArgName("redFirst")->Arg(1)->Arg(0);
BENCHMARK(BM_TickReduceInPlace)->ArgName("redFirst")->Arg(1)->Arg(0);
BENCHMARK(BM_TickPlainPass);

// The console's report, keeping each benchmark's CPU time per frame for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                perFrame[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perFrame;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* order : {"redFirst:1", "redFirst:0"}) {
        const auto old = reporter.perFrame.find(std::string("BM_WholeFrameThenZones/") + order);
        const auto now = reporter.perFrame.find(std::string("BM_ZonesFromTheBuffer/") + order);
        if (old != reporter.perFrame.end() && now != reporter.perFrame.end() && old->second > 0) {
            std::printf("4K frame, %s: new / old = %.4f (1 / %.1f)\n",
                        order[9] == '1' ? "red first (RGBx, RGBA)" : "blue first (BGRx, BGRA)",
                        now->second / old->second, old->second / now->second);
        }
    }
    // A tick with every zone changed, against one plain pass over the same bytes.
    const auto plain = reporter.perFrame.find("BM_TickPlainPass");
    for (const char* order : {"redFirst:1", "redFirst:0"}) {
        const auto copied = reporter.perFrame.find(std::string("BM_TickCopyThenReduce/") + order);
        const auto inPlace = reporter.perFrame.find(std::string("BM_TickReduceInPlace/") + order);
        if (plain == reporter.perFrame.end() || copied == reporter.perFrame.end() ||
            inPlace == reporter.perFrame.end() || plain->second <= 0) {
            continue;
        }
        std::printf(
            "4K tick, every zone changed, %s: copy then reduce = %.2f, reduce in place = "
            "%.2f plain passes over the zones' bytes\n",
            order[9] == '1' ? "red first (RGBx)" : "blue first (BGRx)",
            copied->second / plain->second, inPlace->second / plain->second);
    }
    benchmark::Shutdown();
    return 0;
}
