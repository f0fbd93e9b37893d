// What a 3840 x 2160 PipeWire frame costs the portal source: the whole-frame conversion the
// stream used to make of every frame on PipeWire's thread (the frame into a back buffer of
// blue, green, red order, then the zones out of it on the window thread), against reading
// the sample settings' zones straight out of the buffer the stream keeps, converting only them.
// Both run on the same picture in memory in the same run, in a red-first order (each pixel
// converted) and a blue-first one (rows copied as they are); the run ends with the ratio new / old
// of each.
//
// halo_pipewire_bench [Google Benchmark options]

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/sample_layout.h"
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

    void CopyZones(const SourcePicture& picture, RedBlue order) {
        for (std::size_t zone = 0; zone < halo::ZoneCount; ++zone) {
            const halo::ZoneRect& rect = Layout().zones[zone];
            if (rect.W == 0 || rect.H == 0 || !Layout().Samples(static_cast<int>(zone) + 1)) {
                continue;
            }
            CopyClippedRect(picture, rect.X, rect.Y, order, zones[zone].data(),
                            kBytesPerPixel * rect.W, rect.W, rect.H);
        }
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
    benchmark::Shutdown();
    return 0;
}
