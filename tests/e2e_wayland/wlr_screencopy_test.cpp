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
#include "platform/linux/screen/unknown_monitor.h"
#include "platform/linux/screen/wlr_screencopy_capture.h"
#include "tests/support/child_process.h"

namespace {

using halo::linux_layer::ScreencopyNotOffered;
using halo::linux_layer::UnknownMonitor;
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
        // Later ticks of the still output are as exact.
        for (int tick = 0; tick < 5; ++tick) {
            ASSERT_EQ(Tick(capture, zones, picture), "") << "tick " << tick;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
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

// A picture of one colour (blue, green, red) over a width x height screen.
Picture Solid(std::uint32_t width, std::uint32_t height, std::uint32_t rgb) {
    Picture picture{width, height, "", std::vector<std::uint8_t>(std::size_t{4} * width * height)};
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
        picture.pixels[i] = static_cast<std::uint8_t>(rgb);
        picture.pixels[i + 1] = static_cast<std::uint8_t>(rgb >> 8);
        picture.pixels[i + 2] = static_cast<std::uint8_t>(rgb >> 16);
        picture.pixels[i + 3] = 0xFF;
    }
    return picture;
}

// A sway of the test's own, in a runtime folder of its own, with `outputs` headless outputs
// HEADLESS-1... set up by `config` (sway commands, one a line). Its socket is reached by its
// absolute path, its IPC by Command.
class PrivateSway {
  public:
    explicit PrivateSway(const std::string& config, int outputs = 1) {
        char folder[] = "/tmp/halo-private-sway.XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            return;
        }
        folder_ = folder;
        const std::string file = folder_ + "/sway.conf";
        std::ofstream(file) << "xwayland disable\n" << config;
        halo::testing::ChildProcess::Launch launch;
        launch.arguments = {"sway", "-c", file};
        launch.environment = {{"XDG_RUNTIME_DIR", folder_},
                              {"WLR_BACKENDS", "headless"},
                              {"WLR_HEADLESS_OUTPUTS", std::to_string(outputs)},
                              {"WLR_RENDERER", "pixman"},
                              {"WLR_LIBINPUT_NO_DEVICES", "1"},
                              {"WAYLAND_DISPLAY", ""},
                              {"SWAYSOCK", Ipc()}};
        process_ = std::make_unique<halo::testing::ChildProcess>(launch);
        // The IPC socket comes last, once sway runs its main loop.
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline && socket_.empty()) {
            struct stat info {};
            if (stat(Ipc().c_str(), &info) == 0) {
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
    // Runs a sway command on this sway; true on success.
    bool Command(const std::string& arguments) const {
        return std::system(
                   ("SWAYSOCK='" + Ipc() + "' swaymsg " + arguments + " >/dev/null").c_str()) == 0;
    }
    WlrScreencopyOptions Options(const std::string& output = {}) const {
        WlrScreencopyOptions options;
        options.displayName = socket_.c_str();
        options.outputName = output;
        options.exitWhenCompositorEnds = false;
        return options;
    }

  private:
    std::string Ipc() const { return folder_ + "/sway-ipc.sock"; }

    std::string folder_;
    std::string socket_;
    std::unique_ptr<halo::testing::ChildProcess> process_;
};

// One output set-up and what the source must read: the picture as the person sees it, in real
// pixels. sway's "transform 90" makes the output announce wl_output 270.
TEST_F(WlrScreencopySession, ReadsTheChosenOutputInRealPixelsAsSeen) {
    const Picture small = Picture::Load(1280, 720);
    const Picture large = Picture::Load(1920, 1080);
    const Picture upright = Picture::Load(1080, 1920);
    const Picture grey = Solid(1920, 1080, 0x5A7F3C);
    const struct Case {
        const char* what;
        int outputs;
        std::string config;
        std::string wanted;
        std::string chosen;
        const Picture& seen;
    } cases[] = {
        {"two outputs, the one at 0,0 announced second", 2,
         "output HEADLESS-1 resolution 1280x720 position 1920 0 bg " + small.png +
             " stretch\noutput HEADLESS-2 resolution 1920x1080 position 0 0 bg " + large.png +
             " stretch\n",
         "", "HEADLESS-2", large},
        {"two outputs, the other one by name", 2,
         "output HEADLESS-1 resolution 1280x720 position 1920 0 bg " + small.png +
             " stretch\noutput HEADLESS-2 resolution 1920x1080 position 0 0 bg " + large.png +
             " stretch\n",
         "HEADLESS-1", "HEADLESS-1", small},
        {"scale 2", 1,
         "output HEADLESS-1 resolution 1920x1080 scale 2 bg " + large.png + " stretch\n", "",
         "HEADLESS-1", large},
        // At 1.5 swaybg draws at scale 2 and sway filters it down, blurring every edge of a
        // picture: one colour reads exactly, and the size is the point here.
        {"scale 1.5", 1,
         "output HEADLESS-1 resolution 1920x1080 scale 1.5 bg #5A7F3C solid_color\n", "",
         "HEADLESS-1", grey},
        {"sway transform 90", 1,
         "output HEADLESS-1 resolution 1920x1080 transform 90 bg " + upright.png + " stretch\n", "",
         "HEADLESS-1", upright},
        {"sway transform 270", 1,
         "output HEADLESS-1 resolution 1920x1080 transform 270 bg " + upright.png + " stretch\n",
         "", "HEADLESS-1", upright},
        {"flipped-180", 1,
         "output HEADLESS-1 resolution 1920x1080 transform flipped-180 bg " + large.png +
             " stretch\n",
         "", "HEADLESS-1", large},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        PrivateSway sway(test.config, test.outputs);
        ASSERT_FALSE(sway.Socket().empty()) << "the private sway did not start";
        WlrScreencopyCapture capture(sway.Options(test.wanted));
        capture.Open();
        EXPECT_EQ(capture.OutputName(), test.chosen);
        EXPECT_EQ(capture.Size().width, test.seen.width);
        EXPECT_EQ(capture.Size().height, test.seen.height);
        const std::vector<Zone> zones = ZonesFor(static_cast<std::uint16_t>(test.seen.width),
                                                 static_cast<std::uint16_t>(test.seen.height));
        MakeZones(capture, zones);
        EXPECT_EQ(TickUntilShown(capture, zones, test.seen), "");
    }
}

TEST_F(WlrScreencopySession, AnUnknownOutputNameListsTheNames) {
    PrivateSway sway("", 2);
    ASSERT_FALSE(sway.Socket().empty()) << "the private sway did not start";
    WlrScreencopyCapture capture(sway.Options("DP-9"));
    try {
        capture.Open();
        FAIL() << "opened an output that is not there";
    } catch (const UnknownMonitor& error) {
        EXPECT_EQ(error.Wanted(), "DP-9");
        EXPECT_NE(std::string(error.what()).find("\"DP-9\""), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("HEADLESS-1, HEADLESS-2"), std::string::npos)
            << error.what();
    }
    EXPECT_FALSE(capture.IsOpen());
}

// What the zones report tick after tick while the output shows a still picture, then another.
TEST_F(WlrScreencopySession, OnlyDamagedZonesAreCopiedAgainAndEveryTickIsExact) {
    const Picture picture = Picture::Load(1280, 720);
    const Picture other = Solid(1280, 720, 0x2040C0);
    PrivateSway sway("output HEADLESS-1 resolution 1280x720 bg " + picture.png + " stretch\n");
    ASSERT_FALSE(sway.Socket().empty()) << "the private sway did not start";
    WlrScreencopyCapture capture(sway.Options());
    capture.Open();
    const std::vector<Zone> zones = ZonesFor(1280, 720);
    MakeZones(capture, zones);
    ASSERT_EQ(TickUntilShown(capture, zones, picture), "");
    // sway reports the whole output's damage to the one-pixel probe: whole copies follow damage.
    EXPECT_TRUE(capture.ProbesDamage());
    // Still: no zone changes, none is copied again, every tick is exact.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Tick(capture, zones, picture);  // takes a copy that may have been under way
    const WlrScreencopyCapture::Counts before = capture.GetCounts();
    for (int tick = 0; tick < 5; ++tick) {
        for (std::size_t i = 0; i < zones.size(); ++i) {
            const halovane::ZoneCapture zone =
                capture.CaptureZone(static_cast<int>(i), zones[i].x, zones[i].y);
            EXPECT_FALSE(zone.changed) << "zone " << i + 1 << ", tick " << tick;
            EXPECT_EQ(Difference(zone.pixels, picture, zones[i].x, zones[i].y), "");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(capture.GetCounts().zoneCopies, before.zoneCopies);
    EXPECT_EQ(capture.GetCounts().snapshots, before.snapshots);
    // The whole output changes: every zone on it changes, exactly.
    ASSERT_TRUE(sway.Command("output HEADLESS-1 bg '#2040C0' solid_color"));
    ASSERT_EQ(TickUntilShown(capture, zones, other), "");
    EXPECT_GT(capture.GetCounts().snapshots, before.snapshots);
}

class WlrScreencopyFaults : public WlrScreencopySession {};

TEST_F(WlrScreencopyFaults, AStoppedCompositorNeverHoldsATickAndCopiesResumeAfterwards) {
    const Picture picture = Picture::Load(1280, 720);
    PrivateSway sway("output HEADLESS-1 resolution 1280x720 bg " + picture.png + " fill\n");
    ASSERT_FALSE(sway.Socket().empty()) << "the private sway did not start";
    WlrScreencopyCapture capture(sway.Options());
    capture.Open();
    const std::vector<Zone> zones = ZonesFor(1280, 720);
    MakeZones(capture, zones);
    ASSERT_EQ(TickUntilShown(capture, zones, picture), "");

    sway.Signal(SIGSTOP);
    // The ticks give the last good picture without waiting for the compositor: each finds the
    // copy it asked for still pending and goes on (one may still take a copy made before the
    // stop). A tick that waited for the stopped compositor would never return.
    const WlrScreencopyCapture::Counts stopped = capture.GetCounts();
    for (int tick = 0; tick < 20; ++tick) {
        EXPECT_EQ(Tick(capture, zones, picture), "") << "tick " << tick;
    }
    EXPECT_GE(capture.GetCounts().pendingTicks - stopped.pendingTicks, 19u);
    EXPECT_LE(capture.GetCounts().snapshots - stopped.snapshots, 1u);
    EXPECT_FALSE(capture.Lost());

    // Once it goes on, its copies come again: a new picture shows.
    sway.Signal(SIGCONT);
    ASSERT_TRUE(sway.Command("output HEADLESS-1 bg '#2040C0' solid_color"));
    EXPECT_EQ(TickUntilShown(capture, zones, Solid(1280, 720, 0x2040C0)), "");
    EXPECT_EQ(capture.GetCounts().failedCopies, 0u);
}

TEST_F(WlrScreencopyFaults, ACompositorThatEndsLeavesBlackZonesAndALostSource) {
    const Picture picture = Picture::Load(1280, 720);
    PrivateSway sway("output HEADLESS-1 resolution 1280x720 bg " + picture.png + " fill\n");
    ASSERT_FALSE(sway.Socket().empty()) << "the private sway did not start";
    WlrScreencopyCapture capture(sway.Options());
    capture.Open();
    const std::vector<Zone> zones = ZonesFor(1280, 720);
    MakeZones(capture, zones);
    ASSERT_EQ(TickUntilShown(capture, zones, picture), "");

    sway.Kill();
    const Picture black = Solid(1280, 720, 0);
    for (int tick = 0; tick < 3; ++tick) {
        Tick(capture, zones, picture);  // the first may still read the last picture
    }
    EXPECT_TRUE(capture.ConnectionLost());
    EXPECT_TRUE(capture.Lost());
    EXPECT_EQ(Tick(capture, zones, black), "");
    capture.Close();
    EXPECT_FALSE(capture.IsOpen());
}

}  // namespace
