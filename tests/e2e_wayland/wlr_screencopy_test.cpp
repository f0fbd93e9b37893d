// WlrScreencopyCapture against a real wlroots compositor: a headless sway that shows a known
// picture as its output's background (made by wayland_pattern.py, shown by swaybg). Runs
// inside tests/e2e_wayland/sway-session, which provides the session (WAYLAND_DISPLAY,
// SWAYSOCK); the tests of a compositor that stops or ends start private sways of their own.
// HALO_WAYLAND_PATTERNS names the folder with pattern_WxH.png and pattern_WxH.bgrx.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "capture/colour_pipeline.h"
#include "platform/linux/screen/wlr_screencopy_capture.h"
#include "tests/support/child_process.h"

namespace {

using halo::linux_layer::ScreencopyNotOffered;
using halo::linux_layer::WlrScreencopyCapture;
using halo::linux_layer::WlrScreencopyOptions;
using Clock = std::chrono::steady_clock;

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The known picture of a size: Bgrx32 pixels, rows top first.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string png;
    std::vector<std::uint8_t> pixels;

    static Picture Load(std::uint32_t width, std::uint32_t height) {
        Picture picture;
        picture.width = width;
        picture.height = height;
        const std::string base = Environment("HALO_WAYLAND_PATTERNS") + "/pattern_" +
                                 std::to_string(width) + "x" + std::to_string(height);
        picture.png = base + ".png";
        std::ifstream raw(base + ".bgrx", std::ios::binary);
        picture.pixels.assign(std::istreambuf_iterator<char>(raw), {});
        if (picture.pixels.size() != std::size_t{4} * width * height) {
            throw std::runtime_error("no picture " + base + ".bgrx");
        }
        return picture;
    }

    // The pixel at (x, y) of the screen as blue, green, red; black outside the picture.
    void At(std::uint32_t x, std::uint32_t y, std::uint8_t bgr[3]) const {
        if (x >= width || y >= height) {
            bgr[0] = bgr[1] = bgr[2] = 0;
            return;
        }
        std::memcpy(bgr, &pixels[(std::size_t{y} * width + x) * 4], 3);
    }
};

// The first pixel where the block differs from the screen rectangle at (x, y), as text; empty
// when every pixel is equal. The unused fourth byte is not compared.
std::string Difference(const halo::PixelBlock& block, const Picture& picture, std::uint32_t x,
                       std::uint32_t y) {
    if (block.rows == nullptr || block.format != halo::PixelFormat::Bgrx32) {
        return "no Bgrx32 pixels";
    }
    for (std::uint32_t row = 0; row < block.height; ++row) {
        for (std::uint32_t column = 0; column < block.width; ++column) {
            std::uint8_t want[3];
            picture.At(x + column, y + row, want);
            const std::uint8_t* got = block.rows + row * block.stride + 4 * column;
            if (std::memcmp(got, want, 3) != 0) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "pixel (%u, %u) of the zone at (%u, %u) is %02X%02X%02X, the "
                              "screen's %02X%02X%02X (BGR)",
                              column, row, x, y, got[0], got[1], got[2], want[0], want[1], want[2]);
                return text;
            }
        }
    }
    return {};
}

// Runs swaymsg on the session's sway; true on success.
bool Swaymsg(const std::string& arguments) {
    const std::string command = "swaymsg " + arguments + " >/dev/null";
    return std::system(command.c_str()) == 0;
}

// Shows the picture on the session's output at its size.
void Show(const Picture& picture) {
    ASSERT_TRUE(Swaymsg("output HEADLESS-1 resolution " + std::to_string(picture.width) + "x" +
                        std::to_string(picture.height) + " bg " + picture.png + " fill"));
}

struct Zone {
    std::uint16_t x, y, width, height;
};

// Captures every zone (one tick) and returns the first difference from the picture.
std::string Tick(WlrScreencopyCapture& capture, const std::vector<Zone>& zones,
                 const Picture& picture) {
    std::string difference;
    for (std::size_t i = 0; i < zones.size(); ++i) {
        const Zone& zone = zones[i];
        const halo::PixelBlock block =
            capture.CaptureZone(static_cast<int>(i), zone.x, zone.y).pixels;
        if (block.width != zone.width || block.height != zone.height) {
            return "zone " + std::to_string(i + 1) + " has another size";
        }
        if (difference.empty()) {
            difference = Difference(block, picture, zone.x, zone.y);
            if (!difference.empty()) {
                difference = "zone " + std::to_string(i + 1) + ": " + difference;
            }
        }
    }
    return difference;
}

// Ticks until the zones show the picture (the compositor may still be showing an earlier one);
// the last difference when they do not within 10 seconds.
std::string TickUntilShown(WlrScreencopyCapture& capture, const std::vector<Zone>& zones,
                           const Picture& picture) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    std::string difference;
    do {
        difference = Tick(capture, zones, picture);
        if (difference.empty()) {
            return difference;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    return difference;
}

void MakeZones(WlrScreencopyCapture& capture, const std::vector<Zone>& zones) {
    for (std::size_t i = 0; i < zones.size(); ++i) {
        capture.PrepareZone(static_cast<int>(i), zones[i].width, zones[i].height);
    }
}

// Zones on a width x height screen: inside it, across each edge and its corner, the whole
// screen, a single pixel in each corner, and one wholly off the screen.
std::vector<Zone> ZonesFor(std::uint16_t width, std::uint16_t height) {
    return {
        {10, 20, 100, 50},
        {static_cast<std::uint16_t>(width - 60), 40, 100, 30},
        {30, static_cast<std::uint16_t>(height - 10), 80, 40},
        {static_cast<std::uint16_t>(width - 5), static_cast<std::uint16_t>(height - 7), 20, 20},
        {0, 0, width, height},
        {0, 0, 1, 1},
        {static_cast<std::uint16_t>(width - 1), static_cast<std::uint16_t>(height - 1), 1, 1},
        {0, static_cast<std::uint16_t>(height - 1), 1, 1},
        {static_cast<std::uint16_t>(width + 10), 5, 8, 8},
    };
}

class WlrScreencopySession : public ::testing::Test {
  protected:
    void SetUp() override {
        if (Environment("WAYLAND_DISPLAY").empty() || Environment("SWAYSOCK").empty()) {
            GTEST_SKIP() << "not inside a sway session (run through sway-session)";
        }
    }
};

TEST_F(WlrScreencopySession, ZonesReadTheOutputExactlyAtTwoSizes) {
    for (const auto& [width, height] : {std::pair{1280u, 720u}, std::pair{1920u, 1080u}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const Picture picture = Picture::Load(width, height);
        Show(picture);
        WlrScreencopyCapture capture;
        capture.Open();
        EXPECT_EQ(capture.Size().width, width);
        EXPECT_EQ(capture.Size().height, height);
        const std::vector<Zone> zones =
            ZonesFor(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
        MakeZones(capture, zones);
        ASSERT_EQ(TickUntilShown(capture, zones, picture), "");
        // Every later tick reads a new snapshot, as exact.
        const std::uint64_t before = capture.GetCounts().snapshots;
        for (int tick = 0; tick < 5; ++tick) {
            ASSERT_EQ(Tick(capture, zones, picture), "") << "tick " << tick;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_GE(capture.GetCounts().snapshots, before + 4);
        EXPECT_EQ(capture.GetCounts().failedCopies, 0u);
        EXPECT_FALSE(capture.ConnectionLost());
    }
}

TEST_F(WlrScreencopySession, FollowsTheOutputWhenItsSizeChanges) {
    const Picture small = Picture::Load(1280, 720);
    const Picture large = Picture::Load(1920, 1080);
    Show(small);
    WlrScreencopyCapture capture;
    capture.Open();
    // Laid out on the small screen; the large one shows more of the zones that reach past it.
    const std::vector<Zone> zones = ZonesFor(1280, 720);
    MakeZones(capture, zones);
    ASSERT_EQ(TickUntilShown(capture, zones, small), "");
    Show(large);
    ASSERT_EQ(TickUntilShown(capture, zones, large), "");
    Show(small);
    ASSERT_EQ(TickUntilShown(capture, zones, small), "");
    EXPECT_EQ(capture.Size().width, 1280u);  // as it was when opened
    EXPECT_FALSE(capture.ConnectionLost());
}

TEST_F(WlrScreencopySession, ZonesAreBlackUntilMadeAgainAndUnmadeZonesGiveNoPixels) {
    const Picture picture = Picture::Load(1280, 720);
    Show(picture);
    WlrScreencopyCapture capture;
    EXPECT_THROW(capture.PrepareZone(0, 10, 10), std::runtime_error);  // not open
    capture.Open();
    EXPECT_THROW(capture.PrepareZone(-1, 10, 10), std::runtime_error);
    EXPECT_THROW(capture.PrepareZone(14, 10, 10), std::runtime_error);
    EXPECT_THROW(capture.PrepareZone(0, 0, 10), std::runtime_error);
    EXPECT_EQ(capture.CaptureZone(3, 0, 0).pixels.rows, nullptr);
    EXPECT_EQ(capture.CaptureZone(20, 0, 0).pixels.rows, nullptr);
    // Opening again starts over: the zones made before are gone.
    capture.PrepareZone(3, 4, 4);
    capture.Open();
    EXPECT_EQ(capture.CaptureZone(3, 0, 0).pixels.rows, nullptr);
    capture.Close();
    capture.Close();
    EXPECT_FALSE(capture.IsOpen());
}

TEST(WlrScreencopyOpen, WithoutACompositorTheUserLearnsWhy) {
    WlrScreencopyCapture capture;
    WlrScreencopyOptions options;
    options.displayName = "/nonexistent/wayland-halo";
    try {
        capture.Open(options);
        FAIL() << "opened without a compositor";
    } catch (const ScreencopyNotOffered&) {
        FAIL() << "no compositor is not a compositor without screen copies";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Cannot connect to the Wayland compositor"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_FALSE(capture.IsOpen());
}

// A sway of the test's own, in a runtime folder of its own inside the session's, showing the
// picture. Its socket is reached by its absolute path.
class PrivateSway {
  public:
    explicit PrivateSway(const Picture& picture) {
        char folder[] = "/tmp/halo-private-sway.XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            return;
        }
        folder_ = folder;
        const std::string config = folder_ + "/sway.conf";
        std::ofstream(config) << "xwayland disable\noutput HEADLESS-1 resolution " << picture.width
                              << "x" << picture.height << " bg " << picture.png << " fill\n";
        halo::testing::ChildProcess::Launch launch;
        launch.arguments = {"sway", "-c", config};
        launch.environment = {
            {"XDG_RUNTIME_DIR", folder_}, {"WLR_BACKENDS", "headless"},
            {"WLR_RENDERER", "pixman"},   {"WLR_LIBINPUT_NO_DEVICES", "1"},
            {"WAYLAND_DISPLAY", ""},      {"SWAYSOCK", folder_ + "/sway-ipc.sock"}};
        process_ = std::make_unique<halo::testing::ChildProcess>(launch);
        // The IPC socket comes last, once sway runs its main loop.
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline && socket_.empty()) {
            struct stat info {};
            if (stat((folder_ + "/sway-ipc.sock").c_str(), &info) == 0) {
                for (const char* name : {"/wayland-0", "/wayland-1"}) {
                    if (stat((folder_ + name).c_str(), &info) == 0) {
                        socket_ = folder_ + name;
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    PrivateSway(const PrivateSway&) = delete;
    PrivateSway& operator=(const PrivateSway&) = delete;
    ~PrivateSway() {
        if (process_) {
            Signal(SIGCONT);
            process_->Stop(SIGKILL);
        }
        if (!folder_.empty()) {
            std::system(("rm -rf '" + folder_ + "'").c_str());
        }
    }

    const std::string& Socket() const { return socket_; }
    void Signal(int signal) const { kill(process_->Pid(), signal); }
    void Kill() { process_->Stop(SIGKILL); }

  private:
    std::string folder_;
    std::string socket_;
    std::unique_ptr<halo::testing::ChildProcess> process_;
};

class WlrScreencopyFaults : public WlrScreencopySession {};

TEST_F(WlrScreencopyFaults, AStoppedCompositorKeepsThePixelsAndDoesNotHangTheTick) {
    const Picture picture = Picture::Load(1280, 720);
    PrivateSway sway(picture);
    ASSERT_FALSE(sway.Socket().empty()) << "the private sway did not start";
    WlrScreencopyCapture capture;
    WlrScreencopyOptions options;
    options.displayName = sway.Socket().c_str();
    options.waitLimitMs = 100;
    capture.Open(options);
    const std::vector<Zone> zones = ZonesFor(1280, 720);
    MakeZones(capture, zones);
    ASSERT_EQ(TickUntilShown(capture, zones, picture), "");

    sway.Signal(SIGSTOP);
    // Each tick waits at most twice the limit (the copy asked for, then the next request). The
    // bound checked is loose: it only tells a bounded wait from a hang.
    const Clock::time_point start = Clock::now();
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_EQ(Tick(capture, zones, picture), "") << "tick " << tick;
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_GT(capture.GetCounts().lateCopies, 0u);
    EXPECT_FALSE(capture.ConnectionLost());

    // Once it goes on, new snapshots come again.
    sway.Signal(SIGCONT);
    const std::uint64_t before = capture.GetCounts().snapshots;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (capture.GetCounts().snapshots < before + 2 && Clock::now() < deadline) {
        EXPECT_EQ(Tick(capture, zones, picture), "");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(capture.GetCounts().snapshots, before + 2);
}

TEST_F(WlrScreencopyFaults, ACompositorThatEndsLeavesBlackZonesAndNoCrash) {
    const Picture picture = Picture::Load(1280, 720);
    PrivateSway sway(picture);
    ASSERT_FALSE(sway.Socket().empty()) << "the private sway did not start";
    WlrScreencopyCapture capture;
    WlrScreencopyOptions options;
    options.displayName = sway.Socket().c_str();
    capture.Open(options);
    const std::vector<Zone> zones = ZonesFor(1280, 720);
    MakeZones(capture, zones);
    ASSERT_EQ(TickUntilShown(capture, zones, picture), "");

    sway.Kill();
    const Picture black{1280, 720, "", std::vector<std::uint8_t>(std::size_t{4} * 1280 * 720)};
    for (int tick = 0; tick < 3; ++tick) {
        Tick(capture, zones, picture);  // the first may still read the last snapshot
    }
    EXPECT_TRUE(capture.ConnectionLost());
    EXPECT_EQ(Tick(capture, zones, black), "");
    capture.Close();
    EXPECT_FALSE(capture.IsOpen());
}

}  // namespace
