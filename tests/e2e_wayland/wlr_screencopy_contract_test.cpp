// The capture contract (tests/support/capture_contract.h) against WlrScreencopyCapture on a
// private headless sway whose one output, 320 x 200 at scale 1, shows a fullscreen
// scene_painter_wayland ($HALO_SCENE_PAINTER); each picture goes to the painter as a file.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/screen/wlroots/wlr_screencopy_capture.h"
#include "tests/e2e_wayland/private_sway.h"
#include "tests/support/capture_contract.h"
#include "tests/support/child_process.h"

namespace halo::testing {
namespace {

using halo::linux_layer::WlrScreencopyCapture;

// An unset variable reads as empty, which SetUp treats the same as missing.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Member order matters: sway_ is built before capture_, whose options point into sway_'s socket
// string, and capture_ is destroyed first.
class WlrContractScreen : public ContractScreen {
  public:
    // Throws when the private sway or the painter fails to start; the painter must report "ready"
    // within 10 seconds.
    WlrContractScreen() {
        if (sway_.Socket().empty()) {
            throw std::runtime_error("the private sway did not start");
        }
        ChildProcess::Launch launch;
        launch.arguments = {Environment("HALO_SCENE_PAINTER"), "still"};
        launch.environment = {{"WAYLAND_DISPLAY", sway_.Socket()}};
        // The painter's reports are read from its standard output, and its commands go to it
        // through Send.
        launch.reportFd = STDOUT_FILENO;
        launch.input = true;
        painter_ = std::make_unique<ChildProcess>(launch);
        if (painter_->ReadReport(std::chrono::seconds(10)) != "ready") {
            throw std::runtime_error("the painter did not start");
        }
        // mkstemp makes a unique file; its descriptor is closed at once because every Show reopens
        // the file by name.
        char file[] = "/tmp/halo-contract-picture.XXXXXX";
        const int fd = mkstemp(file);
        if (fd < 0) {
            throw std::runtime_error("no file for the pictures");
        }
        close(fd);
        file_ = file;
        // The capture opens only after the painter is up and fullscreen.
        capture_.Open();
    }
    // The capture is closed before the picture file is removed.
    ~WlrContractScreen() override {
        capture_.Close();
        std::remove(file_.c_str());
    }

    halovane::ScreenCapture& Capture() override { return capture_; }
    bool ReadsAtTheTick() const override { return false; }
    void BetweenTicks() override { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

    // The painter's pixels are XRGB8888 words: blue, green, red, unused in memory.
    void Show(const ContractPicture& picture) override {
        // Each 0xRRGGBB word becomes blue, green, red, then 0xFF: 0x123456 gives bytes 56 34 12
        // FF.
        std::vector<std::uint8_t> bytes;
        bytes.reserve(4 * picture.size());
        for (std::uint32_t rgb : picture) {
            bytes.insert(bytes.end(),
                         {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                          static_cast<std::uint8_t>(rgb >> 16), 0xFF});
        }
        // "wb" truncates the file, so each picture replaces the previous one.
        std::FILE* out = std::fopen(file_.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        // Show returns only after the painter has answered "shown" for this file.
        ASSERT_TRUE(painter_->Send("picture " + file_ + "\n"));
        ASSERT_EQ(painter_->ReadReport(std::chrono::seconds(10)), "shown");
    }

  private:
    // One output at the contract's size and scale 1, with window borders off.
    PrivateSway sway_{"output HEADLESS-1 resolution " + std::to_string(kContractWidth) + "x" +
                      std::to_string(kContractHeight) + " scale 1\ndefault_border none\n"};
    std::unique_ptr<ChildProcess> painter_;
    // Built from sway_.Options(), which is valid because sway_ is declared, and so initialised,
    // before capture_.
    WlrScreencopyCapture capture_{sway_.Options()};
    std::string file_;
};

class WlrScreencopyContractTest : public ::testing::TestWithParam<ContractScene> {
  protected:
    void SetUp() override {
        if (Environment("WAYLAND_DISPLAY").empty() || Environment("HALO_SCENE_PAINTER").empty()) {
            GTEST_SKIP() << "not inside a sway session with the painter (run through ctest)";
        }
        // With SIGPIPE ignored, writing to a dead painter makes Send fail instead of killing the
        // test program.
        signal(SIGPIPE, SIG_IGN);  // a painter that died fails the test, not the program
    }
};

// Each scene gets a fresh screen: its own sway, painter, picture file and capture.
TEST_P(WlrScreencopyContractTest, EveryZoneOfEveryTickShowsOnePaintedPicture) {
    WlrContractScreen screen;
    ContractRun(screen).Run(GetParam());
}

// Each instantiated test is named after its scene's name field.
INSTANTIATE_TEST_SUITE_P(Scenes, WlrScreencopyContractTest, ::testing::ValuesIn(kContractScenes),
                         [](const ::testing::TestParamInfo<ContractScene>& tested) {
                             return std::string(tested.param.name);
                         });

}  // namespace
}  // namespace halo::testing
