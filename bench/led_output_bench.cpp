// Halovane's frame tick through a DDP output of 300 LEDs against the same tick writing the FTDI
// frame to the fake driver, in the same run: the LED map, the packets and the non-blocking send
// are what the output adds. The DDP packets go to a socket of this machine that never reads
// them (once its buffer is full the system drops them, as a slow receiver's network would).
//
// Names: TickFtdi/W/H and TickDdp300/W/H.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "halovane/halovane_app.h"
#include "link/controller_output.h"
#include "link/device_link.h"
#include "tools/fakes/fake_d2xx.h"
#include "tools/fakes/fake_halovane_platform.h"
#include "tools/fakes/fake_screen_capture.h"

namespace {

namespace fs = std::filesystem;

// All 14 zones along the edges, 42 colour bytes.
std::string Config() {
    std::string text =
        "Channels = 42;\nThreshold = 10;\nTimerFrame = 20;\nSaturation = 64;\n"
        "Hue_Red = 128;\nHue_Green = 128;\nHue_Blue = 128;\nBrightness = 0;\n";
    const char* stems[] = {"Right",   "Left",   "Top",   "Bottom", "Right1",  "Left1",  "Top1",
                           "Bottom1", "Right2", "Left2", "Top2",   "Bottom2", "Right3", "Left3"};
    for (int zone = 0; zone < 14; ++zone) {
        const std::string stem = stems[zone];
        const int x = zone % 2 == 0 ? 90 : 0;
        text += stem + "_X = " + std::to_string(x) + ";\n" + stem +
                "_Y = " + std::to_string(5 * zone) + ";\n" + stem + "_W = 10;\n" + stem +
                "_H = 25;\n";
    }
    return text;
}

// A started Halovane on the fake platform and screen, writing through `driver`.
class Rig {
  public:
    Rig(const halo::D2xxApi& driver, std::uint32_t width, std::uint32_t height)
        : link(driver, platform), app(platform, screen, link) {
        screen.logCaptures = false;
        screen.size = {width, height};
        const fs::path previous = fs::current_path();
        const fs::path folder = fs::temp_directory_path() / "halo_bench_led_output";
        fs::create_directories(folder);
        fs::current_path(folder);
        std::ofstream("config.txt", std::ios::binary) << Config();
        app.OnStart();
        fs::current_path(previous);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    void Run(benchmark::State& state) {
        if (!app.CaptureReady() || !platform.boxes.empty()) {
            state.SkipWithError("start-up failed");
            return;
        }
        app.OnTick();
        for (auto _ : state) {
            app.OnTick();
            if (platform.log.size() > 4096) {
                platform.log.clear();
            }
        }
    }

    halovane::FakeHalovanePlatform platform;
    halovane::FakeScreenCapture screen{platform.log};
    halo::DeviceLink link;
    halovane::HalovaneApp app;
};

void TickFtdi(benchmark::State& state, std::uint32_t width, std::uint32_t height) {
    halo::FakeD2xx driver;
    driver.recordCalls = false;
    Rig rig(driver.Api(), width, height);
    rig.Run(state);
}

// A UDP socket on 127.0.0.1 that receives and never reads; closed with the benchmark.
class Receiver {
  public:
    Receiver() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~Receiver() { close(fd_); }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    std::uint16_t Port() const { return port_; }

  private:
    int fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    std::uint16_t port_ = 0;
};

void TickDdp300(benchmark::State& state, std::uint32_t width, std::uint32_t height) {
    Receiver receiver;
    halo::LedOutputSetup setup;
    setup.map = halo::SpreadLeds(300);
    halo::ControllerOutput output = halo::MakeControllerOutput(
        halo::ParseControllerText("ddp:127.0.0.1:" + std::to_string(receiver.Port())), setup,
        nullptr);
    if (!output.error.empty()) {
        state.SkipWithError(output.error.c_str());
        return;
    }
    Rig rig(output.driver, width, height);
    rig.Run(state);
}

[[maybe_unused]] const bool kRegistered = [] {
    for (const auto& [width, height] : {std::pair{1920u, 1080u}}) {
        const std::string size = std::to_string(width) + "/" + std::to_string(height);
        benchmark::RegisterBenchmark(("TickFtdi/" + size).c_str(), TickFtdi, width, height)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("TickDdp300/" + size).c_str(), TickDdp300, width, height)
            ->UseRealTime();
    }
    return true;
}();

}  // namespace
