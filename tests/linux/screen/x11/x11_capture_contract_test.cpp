// The capture contract (tests/support/capture_contract.h) against X11Capture on a private Xvfb
// server, through MIT-SHM images and through GetImage requests. The test paints each picture on
// the root window with plain Xlib.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>

#include "platform/linux/screen/x11/x11_capture.h"
#include "tests/support/capture_contract.h"
#include "tests/support/child_process.h"

// After the project's headers: Xlib's macros would clash with them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace halo::testing {
namespace {

using halo::linux_layer::X11Capture;
using halo::linux_layer::X11CaptureOptions;

class X11ContractScreen : public ContractScreen {
  public:
    explicit X11ContractScreen(bool sharedMemory)
        : server_(std::to_string(kContractWidth) + "x" + std::to_string(kContractHeight) + "x24") {
        if (!server_.Running()) {
            throw std::runtime_error("Xvfb did not start");
        }
        name_ = server_.Name();
        painter_ = XOpenDisplay(name_.c_str());
        if (painter_ == nullptr) {
            throw std::runtime_error("the painter cannot open " + name_);
        }
        X11CaptureOptions options;
        options.displayName = name_.c_str();
        options.sharedMemory = sharedMemory;
        capture_.Open(options);
    }
    ~X11ContractScreen() override {
        capture_.Close();
        XCloseDisplay(painter_);
    }

    halovane::ScreenCapture& Capture() override { return capture_; }
    bool ReadsAtTheTick() const override { return true; }

    void Show(const ContractPicture& picture) override {
        const int screen = DefaultScreen(painter_);
        const Window root = RootWindow(painter_, screen);
        auto* data = static_cast<char*>(std::malloc(std::size_t{4} * picture.size()));
        XImage* image = XCreateImage(painter_, DefaultVisual(painter_, screen), 24, ZPixmap, 0,
                                     data, kContractWidth, kContractHeight, 32, 0);
        for (int y = 0; y < kContractHeight; ++y) {
            for (int x = 0; x < kContractWidth; ++x) {
                XPutPixel(image, x, y, picture[y * kContractWidth + x]);
            }
        }
        const GC gc = XCreateGC(painter_, root, 0, nullptr);
        XPutImage(painter_, root, gc, image, 0, 0, 0, 0, kContractWidth, kContractHeight);
        XFreeGC(painter_, gc);
        XDestroyImage(image);  // frees data
        // The drawing's damage events are on their way to the capture's connection too: the
        // server sends them before it reads the painter's next request.
        XSync(painter_, False);
        XSync(painter_, False);
    }

  private:
    PrivateXServer server_;
    std::string name_;
    Display* painter_ = nullptr;
    X11Capture capture_;
};

class X11CaptureContractTest : public ::testing::TestWithParam<std::tuple<bool, ContractScene>> {};

TEST_P(X11CaptureContractTest, EveryZoneOfEveryTickShowsOnePaintedPicture) {
    X11ContractScreen screen(std::get<0>(GetParam()));
    ContractRun(screen).Run(std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, X11CaptureContractTest,
    ::testing::Combine(::testing::Values(true, false), ::testing::ValuesIn(kContractScenes)),
    [](const ::testing::TestParamInfo<std::tuple<bool, ContractScene>>& tested) {
        return std::string(std::get<0>(tested.param) ? "SharedMemory_" : "GetImage_") +
               std::get<1>(tested.param).name;
    });

}  // namespace
}  // namespace halo::testing
