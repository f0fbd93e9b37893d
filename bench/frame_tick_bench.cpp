// Halovane's whole frame tick (health check, 14 zone captures and reductions, the write) on the
// fake platform and the fake driver, with the zone layout of the shipped config.txt. The fake's
// capture repaints a zone only when its colour changes, so a tick's time is the program's own
// work: the averaging of every zone plus the calls around it.
//
// Names: Tick/W/H for a W x H screen, and TickMemcpy/W/H, a memcpy of the same 14 capture
// bitmaps into another buffer, measured in the same run as a baseline. items_per_second is
// pixels averaged per second.
//
// LightTick/{off,on}/{still,middle,everywhere}: the 1920 x 1080 tick without the light's
// settings and with Smoothing, BlackBorders and the three gammas on, on a still screen (every
// capture says its zone did not change), with the three zones of the top middle changing every
// tick, and with every zone changing. (The fake source reads no border lines: their cost is
// BorderRead/1920/1080, the five columns and five rows of a letterboxed film read once.)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bench/zone_baselines.h"
#include "halovane/black_borders.h"
#include "halovane/halovane_app.h"
#include "link/device_link.h"
#include "tools/fakes/fake_d2xx.h"
#include "tools/fakes/fake_halovane_platform.h"
#include "tools/fakes/fake_screen_capture.h"

namespace {

namespace fs = std::filesystem;

// The settings of the shipped config.txt: all 14 zones, 42 colour bytes, a 20 ms period.
constexpr char kShippedConfig[] = R"(Channels = 42;
Threshold = 10;
TimerFrame = 20;
Brightness = 0;
Saturation = 64;
Hue_Red = 128;
Hue_Green = 128;
Hue_Blue = 128;
Right_X = 90;
Right_Y = 75;
Right_W = 10;
Right_H = 25;
Left_X = 0;
Left_Y = 0;
Left_W = 10;
Left_H = 25;
Top_X = 10;
Top_Y = 0;
Top_W = 27;
Top_H = 15;
Bottom_X = 63;
Bottom_Y = 85;
Bottom_W = 27;
Bottom_H = 15;
Right1_X = 90;
Right1_Y = 50;
Right1_W = 10;
Right1_H = 25;
Left1_X = 0;
Left1_Y = 25;
Left1_W = 10;
Left1_H = 25;
Top1_X = 37;
Top1_Y = 0;
Top1_W = 26;
Top1_H = 15;
Bottom1_X = 37;
Bottom1_Y = 85;
Bottom1_W = 26;
Bottom1_H = 15;
Right2_X = 90;
Right2_Y = 25;
Right2_W = 10;
Right2_H = 25;
Left2_X = 0;
Left2_Y = 50;
Left2_W = 10;
Left2_H = 25;
Top2_X = 63;
Top2_Y = 0;
Top2_W = 27;
Top2_H = 15;
Bottom2_X = 10;
Bottom2_Y = 85;
Bottom2_W = 27;
Bottom2_H = 15;
Right3_X = 90;
Right3_Y = 0;
Right3_W = 10;
Right3_H = 25;
Left3_X = 0;
Left3_Y = 75;
Left3_W = 10;
Left3_H = 25;
)";

// A started Halovane on the fakes, quiet: no capture log, no driver call log.
class TickRig {
  public:
    // `light`: lines added to the shipped settings.
    TickRig(std::uint32_t screenWidth, std::uint32_t screenHeight, const char* light = "") {
        driver.recordCalls = false;
        screen.logCaptures = false;
        screen.size = {screenWidth, screenHeight};
        for (int zone = 0; zone < 14; ++zone) {
            screen.zoneColour[zone] = {static_cast<std::uint8_t>(18 * zone),
                                       static_cast<std::uint8_t>(255 - 9 * zone),
                                       static_cast<std::uint8_t>(40 + 5 * zone)};
        }
        // Start-up reads config.txt from the current folder.
        const fs::path previous = fs::current_path();
        const fs::path folder =
            fs::temp_directory_path() / ("halo_bench_tick_" + std::to_string(screenWidth));
        fs::create_directories(folder);
        fs::current_path(folder);
        std::ofstream("config.txt", std::ios::binary) << kShippedConfig << light;
        app.OnStart();
        fs::current_path(previous);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    bool Started() const { return app.CaptureReady() && platform.boxes.empty(); }

    std::uint64_t PixelsPerTick() const {
        std::uint64_t pixels = 0;
        for (const halo::ZoneRect& zone : app.Zones()) {
            pixels += std::uint64_t{zone.W} * zone.H;
        }
        return pixels;
    }

    halo::FakeD2xx driver;
    halovane::FakeHalovanePlatform platform;
    halovane::FakeScreenCapture screen{platform.log};
    halo::DeviceLink link{driver.Api(), platform};
    halovane::HalovaneApp app{platform, screen, link};
};

void Tick(benchmark::State& state, std::uint32_t width, std::uint32_t height) {
    TickRig rig(width, height);
    if (!rig.Started()) {
        state.SkipWithError("start-up failed");
        return;
    }
    rig.app.OnTick();  // paints the fake's bitmaps once
    for (auto _ : state) {
        rig.app.OnTick();
        // The fake logs every timer switch; keep that log from growing without end.
        if (rig.platform.log.size() > 4096) {
            rig.platform.log.clear();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rig.PixelsPerTick()));
    state.counters["frames_written"] =
        static_cast<double>(rig.driver.CallCount(halo::D2xxFunction::Write));
}

void TickMemcpy(benchmark::State& state, std::uint32_t width, std::uint32_t height) {
    TickRig rig(width, height);
    if (!rig.Started()) {
        state.SkipWithError("start-up failed");
        return;
    }
    std::vector<halo::PixelBlock> blocks;
    rig.screen.BeginTick();
    for (int zone = 0; zone < 14; ++zone) {
        blocks.push_back(rig.screen.CaptureZone(zone).pixels);
    }
    halo::bench::CopyZonesLoop(state, blocks);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rig.PixelsPerTick()));
}

enum class Scene { Still, Middle, Everywhere };

void LightTick(benchmark::State& state, bool light, Scene scene) {
    TickRig rig(1920, 1080,
                light ? "Smoothing = 150;\nBlackBorders = 1;\nGamma_Red = 220;\n"
                        "Gamma_Green = 220;\nGamma_Blue = 220;\n"
                      : "");
    if (!rig.Started()) {
        state.SkipWithError("start-up failed");
        return;
    }
    rig.app.OnTick();  // paints the fake's bitmaps once
    rig.screen.reportUnchanged.fill(scene == Scene::Still);
    std::uint8_t shade = 0;
    for (auto _ : state) {
        if (scene != Scene::Still) {
            shade = static_cast<std::uint8_t>(shade + 7);
            for (std::size_t zone = 0; zone < 14; ++zone) {
                // Slot 7 (Top1) and its neighbours along the top: the middle of a scene.
                if (scene == Scene::Everywhere || zone == 2 || zone == 6 || zone == 10) {
                    rig.screen.zoneColour[zone][1] = shade;
                }
            }
        }
        rig.app.OnTick();
        if (rig.platform.log.size() > 4096) {
            rig.platform.log.clear();
        }
    }
    state.counters["frames_written"] =
        static_cast<double>(rig.driver.CallCount(halo::D2xxFunction::Write));
}

void BorderRead(benchmark::State& state) {
    constexpr std::uint32_t kWidth = 1920;
    constexpr std::uint32_t kHeight = 1080;
    constexpr std::uint32_t kBar = 138;  // a 2.39:1 film
    std::vector<std::uint8_t> picture(std::size_t{4} * kWidth * kHeight, 0);
    for (std::size_t y = kBar; y < kHeight - kBar; ++y) {
        std::fill_n(picture.begin() + static_cast<std::ptrdiff_t>(4 * kWidth * y), 4 * kWidth,
                    std::uint8_t{0x60});
    }
    const halo::BorderLines lines = halo::BorderLinesOf(
        {picture.data(), 4 * kWidth, kWidth, kHeight, halo::PixelFormat::Bgrx32});
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            halo::ReadBorders(lines, halo::BorderMode::LetterboxAndPillarbox, 13));
    }
}

[[maybe_unused]] const bool kRegistered = [] {
    for (const auto& [width, height] : {std::pair{1920u, 1080u}, std::pair{3840u, 2160u}}) {
        const std::string size = std::to_string(width) + "/" + std::to_string(height);
        benchmark::RegisterBenchmark(("Tick/" + size).c_str(), Tick, width, height)->UseRealTime();
        benchmark::RegisterBenchmark(("TickMemcpy/" + size).c_str(), TickMemcpy, width, height)
            ->UseRealTime();
    }
    for (const bool light : {false, true}) {
        for (const auto& [scene, name] :
             {std::pair{Scene::Still, "still"}, std::pair{Scene::Middle, "middle"},
              std::pair{Scene::Everywhere, "everywhere"}}) {
            const std::string label = std::string("LightTick/") + (light ? "on/" : "off/") + name;
            benchmark::RegisterBenchmark(label.c_str(), LightTick, light, scene)->UseRealTime();
        }
    }
    benchmark::RegisterBenchmark("BorderRead/1920/1080", BorderRead)->UseRealTime();
    return true;
}();

}  // namespace
