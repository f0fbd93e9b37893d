// X11Capture on a screen with two RandR monitors (a private Xvfb with monitors defined by the
// test): the zones lie on the chosen monitor, read what the screen shows past its edges and
// black past the screen's; an unknown name is refused with the names there are; the chosen
// monitor going away makes the source lost, another one going away does not; a lost connection
// goes to the program's handler.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "halovane/colour_pipeline.h"
#include "platform/linux/screen/connection_loss.h"
#include "platform/linux/screen/unknown_monitor.h"
#include "platform/linux/screen/x11/x11_capture.h"
#include "tests/support/child_process.h"
#include "tests/support/randr_monitors.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

// After the project's headers: Xlib's macros would clash with them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace halo::linux_layer {
namespace {

using halo::testing::DefineRandrMonitors;
using halo::testing::MonitorPlacement;
using halo::testing::PrivateXServer;
using halo::testing::ScopedEnvironment;

constexpr int kWidth = 320;
constexpr int kHeight = 200;

// "L" on the left at the top, "R" on the right lower down; the bottom right corner of the screen
// lies on "R", the bottom left on neither.
std::vector<MonitorPlacement> SideBySide(bool rightPrimary) {
    return {{"L", 0, 0, 160, 100, !rightPrimary}, {"R", 160, 40, 160, 160, rightPrimary}};
}

// The colour painted at (x, y): neighbouring pixels differ in every channel.
std::uint32_t PaintedAt(int x, int y) {
    return static_cast<std::uint32_t>((x * 3) & 0xFF) << 16 |
           static_cast<std::uint32_t>((y * 5 + 11) & 0xFF) << 8 |
           static_cast<std::uint32_t>(((x ^ y) + 29) & 0xFF);
}

// A connection of the test's own that paints the screen, defines and deletes monitors.
class ScreenSetter {
  public:
    explicit ScreenSetter(const std::string& name) : display_(XOpenDisplay(name.c_str())) {
        if (display_ != nullptr) {
            root_ = DefaultRootWindow(display_);
        }
    }
    ScreenSetter(const ScreenSetter&) = delete;
    ScreenSetter& operator=(const ScreenSetter&) = delete;
    ~ScreenSetter() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    bool Open() const { return display_ != nullptr; }

    void Paint() {
        Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
        auto* data = static_cast<char*>(std::malloc(kWidth * kHeight * 4));
        XImage* image =
            XCreateImage(display_, visual, 24, ZPixmap, 0, data, kWidth, kHeight, 32, 0);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                XPutPixel(image, x, y, PaintedAt(x, y));
            }
        }
        GC gc = XCreateGC(display_, root_, 0, nullptr);
        XPutImage(display_, root_, gc, image, 0, 0, 0, 0, kWidth, kHeight);
        XFreeGC(display_, gc);
        XDestroyImage(image);  // frees data
        XSync(display_, False);
    }

    // With `takeOutput`, the first monitor takes over the server's output, so that the output's
    // own monitor (the whole screen) is no longer listed.
    void Define(const std::vector<MonitorPlacement>& monitors, bool takeOutput = true) {
        ASSERT_TRUE(DefineRandrMonitors(display_, monitors, takeOutput))
            << "the server has no output";
    }

    void Delete(const char* name) {
        XRRDeleteMonitor(display_, root_, XInternAtom(display_, name, False));
        XSync(display_, False);
    }

  private:
    Display* display_ = nullptr;
    Window root_ = 0;
};

// Whether the block shows the screen's width x height rectangle at (left, top): the painted
// pixels, black outside the screen.
::testing::AssertionResult ShowsScreenAt(const halo::PixelBlock& block, int left, int top,
                                         int width, int height) {
    if (block.rows == nullptr || block.width != width || block.height != height) {
        return ::testing::AssertionFailure() << "block of " << block.width << " x " << block.height;
    }
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const int x = left + column;
            const int y = top + row;
            const bool onScreen = x >= 0 && x < kWidth && y >= 0 && y < kHeight;
            const std::uint32_t rgb = onScreen ? PaintedAt(x, y) : 0;
            const std::uint8_t* got = block.rows + row * block.stride + column * 4;
            if (got[0] != (rgb & 0xFF) || got[1] != ((rgb >> 8) & 0xFF) ||
                got[2] != ((rgb >> 16) & 0xFF)) {
                return ::testing::AssertionFailure()
                       << "pixel (" << column << ", " << row << ") of the zone at screen (" << left
                       << ", " << top << ") reads BGR " << int{got[0]} << "," << int{got[1]} << ","
                       << int{got[2]};
            }
        }
    }
    return ::testing::AssertionSuccess();
}

struct PlacementCase {
    const char* name;
    bool rightPrimary;
    const char* wanted;  // --monitor; empty: the default choice
    bool sharedMemory;
    int originX, originY;  // the chosen monitor's corner on the screen
    int width, height;     // its size
};

// Names the case in test listings.
void PrintTo(const PlacementCase& c, std::ostream* out) {
    *out << c.name;
}

class X11CaptureMonitorTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(X11CaptureMonitorTest, ZonesLieOnTheChosenMonitorAndReadTheScreenAroundIt) {
    const PlacementCase& c = GetParam();
    PrivateXServer server(std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24");
    ASSERT_TRUE(server.Running());
    ScreenSetter setter(server.Name());
    ASSERT_TRUE(setter.Open());
    setter.Define(SideBySide(c.rightPrimary));
    setter.Paint();

    X11Capture capture;
    X11CaptureOptions options;
    const std::string name = server.Name();
    options.displayName = name.c_str();
    options.monitor = c.wanted;
    options.sharedMemory = c.sharedMemory;
    capture.Open(options);
    EXPECT_EQ(capture.Size().width, static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(capture.Size().height, static_cast<std::uint32_t>(c.height));

    struct Zone {
        int x, y, width, height;
    };
    // At the corner; across the monitor's right and bottom edges (the other monitor, the
    // screen beside both, or beyond the screen); wholly past the screen.
    const Zone zones[] = {{0, 0, 16, 12},
                          {c.width - 10, c.height - 6, 24, 20},
                          {c.width - 1, 0, 30, 8},
                          {0, c.height - 2, 9, 15},
                          {400, 300, 5, 5}};
    for (int round = 0; round < 2; ++round) {
        int index = 0;
        for (const Zone& zone : zones) {
            capture.PrepareZone(
                index,
                {static_cast<std::uint16_t>(zone.x), static_cast<std::uint16_t>(zone.y),
                 static_cast<std::uint16_t>(zone.width), static_cast<std::uint16_t>(zone.height)});
            ++index;
        }
        index = 0;
        capture.BeginTick();
        for (const Zone& zone : zones) {
            EXPECT_TRUE(ShowsScreenAt(capture.CaptureZone(index).pixels, c.originX + zone.x,
                                      c.originY + zone.y, zone.width, zone.height))
                << "zone " << index << ", round " << round;
            ++index;
        }
    }
    EXPECT_FALSE(capture.Lost());
}

INSTANTIATE_TEST_SUITE_P(
    Choices, X11CaptureMonitorTest,
    ::testing::Values(PlacementCase{"primary_on_the_left", false, "", true, 0, 0, 160, 100},
                      PlacementCase{"primary_on_the_right", true, "", true, 160, 40, 160, 160},
                      PlacementCase{"named_other_monitor", false, "R", true, 160, 40, 160, 160},
                      PlacementCase{"named_other_monitor_get_image", true, "L", false, 0, 0, 160,
                                    100}),
    [](const ::testing::TestParamInfo<PlacementCase>& tested) { return tested.param.name; });

TEST(X11CaptureMonitor, AnUnknownNameIsRefusedWithTheNamesThereAre) {
    PrivateXServer server("320x200x24");
    ASSERT_TRUE(server.Running());
    ScreenSetter setter(server.Name());
    ASSERT_TRUE(setter.Open());
    setter.Define(SideBySide(false));
    X11Capture capture;
    X11CaptureOptions options;
    const std::string name = server.Name();
    options.displayName = name.c_str();
    options.monitor = "HDMI-A-1";
    try {
        capture.Open(options);
        FAIL() << "opened";
    } catch (const UnknownMonitor& error) {
        EXPECT_EQ(error.Wanted(), "HDMI-A-1");
        EXPECT_EQ(error.Names(), (std::vector<std::string>{"L", "R"}));
        EXPECT_STREQ(error.what(), "There is no monitor named \"HDMI-A-1\". Monitors: L, R.");
    }
    EXPECT_FALSE(capture.IsOpen());
    EXPECT_EQ(UnknownMonitorText("DP-1", {}),
              "There is no monitor named \"DP-1\". This display names none of its monitors.");
}

TEST(X11CaptureMonitor, IsLostWhenTheChosenMonitorGoesAndOnlyThen) {
    PrivateXServer server("320x200x24");
    ASSERT_TRUE(server.Running());
    ScreenSetter setter(server.Name());
    ASSERT_TRUE(setter.Open());
    setter.Define(SideBySide(false));
    setter.Paint();
    X11Capture capture("R");
    ScopedEnvironment display("DISPLAY", server.Name());
    capture.Open();
    capture.PrepareZone(0, {0, 0, 10, 10});
    capture.PrepareZone(1, {155, 155, 10, 10});
    const auto tick = [&capture] {
        capture.BeginTick();
        capture.CaptureZone(0);
        return capture.CaptureZone(1).pixels;
    };
    tick();
    EXPECT_FALSE(capture.Lost());

    // A monitor added and another one removed leave the layout as it was.
    setter.Define({{"T", 0, 100, 160, 100, false}}, false);
    setter.Delete("L");
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(ShowsScreenAt(tick(), 315, 195, 10, 10));
    }
    EXPECT_FALSE(capture.Lost());
    EXPECT_EQ(capture.LostText(), "");

    setter.Delete("R");
    tick();
    tick();
    EXPECT_TRUE(capture.Lost());
    EXPECT_EQ(capture.LostText(), "The monitor R was disconnected.");
    EXPECT_TRUE(ShowsScreenAt(tick(), 315, 195, 10, 10));  // the screen is still read
}

std::vector<std::string> lossLines;
void RecordLoss(const std::string& line) {
    lossLines.push_back(line);
}

TEST(X11CaptureMonitor, ALostConnectionGoesToTheProgramsHandlerInsteadOfTheReport) {
    halo::testing::TempFolder folder;
    auto server = std::make_unique<PrivateXServer>("320x200x24");
    ASSERT_TRUE(server->Running());
    const std::string name = server->Name();
    X11Capture capture;
    X11CaptureOptions options;
    options.displayName = name.c_str();
    capture.Open(options);
    capture.PrepareZone(0, {0, 0, 16, 16});
    capture.CaptureZone(0);

    lossLines.clear();
    SetConnectionLossHandler(RecordLoss);
    server->Kill();
    halo::testing::StderrCapture errors(folder.Path() / "stderr.txt");
    for (int tick = 0; tick < 3; ++tick) {
        capture.BeginTick();
        capture.CaptureZone(0);
    }
    capture.Close();
    SetConnectionLossHandler(nullptr);
    EXPECT_EQ(errors.Text(), "");
    EXPECT_EQ(lossLines, std::vector<std::string>{"halovane: the connection to the X display " +
                                                  name + " was lost; ending."});
}

}  // namespace
}  // namespace halo::linux_layer
