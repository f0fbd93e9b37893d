// Halovane's frame tick on Wayland against a real wlroots compositor: the zones of the shipped
// config.txt laid out on the output, captured by the Linux layer's WlrScreencopyCapture and
// reduced with ReduceBlock into a frame buffer, as HalovaneApp::SampleZone does on every tick. Runs
// inside a sway session (tests/e2e_wayland/sway-session); the output is set to 1920x1080 and,
// when HALO_BENCH_PICTURE names a PNG, shows it as its background.
//
//   tests/e2e_wayland/sway-session build/linux/bin/halo_wayland_bench [Google Benchmark flags]
//
// Each snapshot is a copy of the whole output that the compositor makes at its next frame; the
// capture asks for the next one as soon as a tick has taken the last, so that it is made while
// the program waits for its timer. Names end in the output's /W/H:
//   WaylandTick/Paced      the tick (14 captures and reductions) with 20 ms between ticks (the
//                          program's timer with TimerFrame 20), the pause not counted: the cost
//                          the program pays
//   WaylandTick/BackToBack the same without a pause: every tick waits for the compositor's next
//                          frame (60 Hz headless), the bound when ticks come faster than frames
//   ZonesReduce            ReduceBlock on the 14 captured images alone
//   ZonesMemcpy            memcpy of the 14 captured images into another buffer: the yardstick

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "bench/sample_layout.h"
#include "bench/zone_baselines.h"
#include "halovane/colour_pipeline.h"
#include "halovane/zone_layout.h"
#include "platform/linux/screen/wlroots/wlr_screencopy_capture.h"

namespace {

using halo::linux_layer::WlrScreencopyCapture;
using FrameBuffer = std::array<std::uint8_t, 32768>;
using halo::kSyncByte;

class WaylandRig {
  public:
    WaylandRig() {
        capture_.Open();
        const halovane::ScreenSize screen = capture_.Size();
        layout_ = halo::bench::LoadSampleLayout(HALO_SOURCE_DIR "/assets/config.txt", screen.width,
                                                screen.height);
        for (int zone = 0; zone < static_cast<int>(halo::ZoneCount); ++zone) {
            const halo::ZoneRect& rect = layout_.zones[zone];
            if (layout_.Samples(zone + 1) && rect.W != 0 && rect.H != 0) {
                capture_.PrepareZone(zone, rect);
            }
        }
    }

    void Tick(std::uint8_t* frame) {
        capture_.BeginTick();
        frame[0] = kSyncByte;
        for (int slot = 1; slot <= static_cast<int>(halo::ZoneCount); ++slot) {
            const halo::ZoneRect& rect = layout_.zones[slot - 1];
            if (!layout_.Samples(slot) || rect.W == 0 || rect.H == 0) {
                continue;
            }
            halo::ReduceBlock(capture_.CaptureZone(slot - 1).pixels, layout_.adjustments,
                              frame + 3 * slot - 2);
        }
    }

    std::vector<halo::PixelBlock> Blocks() {
        std::vector<halo::PixelBlock> blocks;
        capture_.BeginTick();
        for (int zone = 0; zone < static_cast<int>(halo::ZoneCount); ++zone) {
            const halo::ZoneRect& rect = layout_.zones[zone];
            if (layout_.Samples(zone + 1) && rect.W != 0 && rect.H != 0) {
                blocks.push_back(capture_.CaptureZone(zone).pixels);
            }
        }
        return blocks;
    }

    WlrScreencopyCapture& Capture() { return capture_; }
    const halo::bench::SampleLayout& Layout() const { return layout_; }

  private:
    WlrScreencopyCapture capture_;
    halo::bench::SampleLayout layout_;
};

WaylandRig& Rig() {
    static WaylandRig rig;
    return rig;
}

void SetPixels(benchmark::State& state) {
    state.SetItemsProcessed(
        static_cast<std::int64_t>(state.iterations() * Rig().Layout().SampledPixels()));
}

void TickPaced(benchmark::State& state) {
    FrameBuffer frame{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Rig().Tick(frame.data());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (Rig().Capture().GetCounts().failedCopies != 0) {
        state.SkipWithError("the compositor failed copies");
    }
    SetPixels(state);
}

void TickBackToBack(benchmark::State& state) {
    FrameBuffer frame{};
    for (auto _ : state) {
        Rig().Tick(frame.data());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    SetPixels(state);
}

void ZonesReduce(benchmark::State& state) {
    halo::bench::ReduceZonesLoop(state, Rig().Blocks(), Rig().Layout().adjustments);
    SetPixels(state);
}

void ZonesMemcpy(benchmark::State& state) {
    halo::bench::CopyZonesLoop(state, Rig().Blocks());
    SetPixels(state);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    std::string output = "swaymsg output HEADLESS-1 resolution 1920x1080";
    if (const char* picture = std::getenv("HALO_BENCH_PICTURE")) {
        output += std::string(" bg ") + picture + " fill";
    }
    if (std::system((output + " >/dev/null").c_str()) != 0) {
        std::fprintf(stderr, "halo_wayland_bench: run it inside tests/e2e_wayland/sway-session\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the new mode and picture
    try {
        const halovane::ScreenSize screen = Rig().Capture().Size();
        const std::string size =
            "/" + std::to_string(screen.width) + "/" + std::to_string(screen.height);
        benchmark::RegisterBenchmark(("WaylandTick/Paced" + size).c_str(), TickPaced)
            ->UseManualTime()
            ->Iterations(250);
        benchmark::RegisterBenchmark(("WaylandTick/BackToBack" + size).c_str(), TickBackToBack)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("ZonesReduce" + size).c_str(), ZonesReduce)->UseRealTime();
        benchmark::RegisterBenchmark(("ZonesMemcpy" + size).c_str(), ZonesMemcpy)->UseRealTime();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "halo_wayland_bench: %s\n", error.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
