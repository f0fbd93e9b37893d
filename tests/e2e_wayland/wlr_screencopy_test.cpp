// WlrScreencopyCapture against a real wlroots compositor: a headless sway that shows a known
// picture as its output's background (made by wayland_pattern.py, shown by swaybg). Runs
// inside tests/e2e_wayland/sway-session, which provides the session (WAYLAND_DISPLAY,
// SWAYSOCK); the tests of a compositor that stops or ends start private sways of their own.
// HALO_WAYLAND_PATTERNS names the folder with pattern_WxH.png and pattern_WxH.bgrx.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "halovane/colour_pipeline.h"
#include "platform/linux/screen/unknown_monitor.h"
#include "platform/linux/screen/wlroots/wlr_screencopy_capture.h"
#include "tests/e2e_wayland/private_sway.h"
#include "tests/support/child_process.h"
#include "tests/support/zone_bits.h"
#include "tools/scene_picture/scene_picture.h"

namespace {

using halo::linux_layer::ScreencopyNotOffered;
using halo::linux_layer::UnknownMonitor;
using halo::linux_layer::WlrScreencopyCapture;
using halo::linux_layer::WlrScreencopyOptions;
using Clock = std::chrono::steady_clock;
using halo::testing::PrivateSway;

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

    // Paints the rectangle at (x, y), clipped to the picture, in one colour (0xRRGGBB).
    void Fill(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
              std::uint32_t rgb) {
        for (std::uint32_t row = y; row < std::min(y + h, height); ++row) {
            for (std::uint32_t column = x; column < std::min(x + w, width); ++column) {
                std::uint8_t* pixel = &pixels[(std::size_t{row} * width + column) * 4];
                pixel[0] = static_cast<std::uint8_t>(rgb);
                pixel[1] = static_cast<std::uint8_t>(rgb >> 8);
                pixel[2] = static_cast<std::uint8_t>(rgb >> 16);
                pixel[3] = 0xFF;
            }
        }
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

// What one tick read: each zone's difference from the picture (empty when exact), and the
// zones whose captures said they changed (a bit per zone).
struct TickResult {
    std::vector<std::string> differences;
    unsigned changed = 0;
};

// Begins a tick and captures every zone in order, each compared with the picture.
// `afterFirstZone`, when given, runs right after the first zone's capture.
TickResult TickZones(WlrScreencopyCapture& capture, const std::vector<Zone>& zones,
                     const Picture& picture, const std::function<void()>& afterFirstZone = {}) {
    TickResult result;
    capture.BeginTick();
    for (std::size_t i = 0; i < zones.size(); ++i) {
        const Zone& zone = zones[i];
        const halovane::ZoneCapture captured = capture.CaptureZone(static_cast<int>(i));
        const halo::PixelBlock& block = captured.pixels;
        std::string difference = block.width != zone.width || block.height != zone.height
                                     ? "another size"
                                     : Difference(block, picture, zone.x, zone.y);
        if (!difference.empty()) {
            difference = "zone " + std::to_string(i + 1) + ": " + difference;
        }
        result.differences.push_back(difference);
        if (captured.changed) {
            result.changed |= 1u << i;
        }
        if (i == 0 && afterFirstZone) {
            afterFirstZone();
        }
    }
    return result;
}

// Captures every zone (one tick) and returns the first difference from the picture.
std::string Tick(WlrScreencopyCapture& capture, const std::vector<Zone>& zones,
                 const Picture& picture) {
    for (const std::string& difference : TickZones(capture, zones, picture).differences) {
        if (!difference.empty()) {
            return difference;
        }
    }
    return {};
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
        capture.PrepareZone(static_cast<int>(i),
                            {zones[i].x, zones[i].y, zones[i].width, zones[i].height});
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
    EXPECT_THROW(capture.PrepareZone(0, {0, 0, 10, 10}), std::runtime_error);  // not open
    capture.Open();
    EXPECT_THROW(capture.PrepareZone(-1, {0, 0, 10, 10}), std::runtime_error);
    EXPECT_THROW(capture.PrepareZone(14, {0, 0, 10, 10}), std::runtime_error);
    EXPECT_THROW(capture.PrepareZone(0, {0, 0, 0, 10}), std::runtime_error);
    EXPECT_EQ(capture.CaptureZone(3).pixels.rows, nullptr);
    EXPECT_EQ(capture.CaptureZone(20).pixels.rows, nullptr);
    // Opening again starts over: the zones made before are gone.
    capture.PrepareZone(3, {0, 0, 4, 4});
    capture.Open();
    EXPECT_EQ(capture.CaptureZone(3).pixels.rows, nullptr);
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
    picture.Fill(0, 0, width, height, rgb);
    return picture;
}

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
        capture.BeginTick();
        for (std::size_t i = 0; i < zones.size(); ++i) {
            const halovane::ZoneCapture zone = capture.CaptureZone(static_cast<int>(i));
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

// A change on the output and the zones it must show in: the rectangle a fullscreen window
// paints in one colour, committing only that rectangle as damaged.
struct DamageScene {
    const char* name;
    int x, y, width, height;  // the rectangle; none for a still output
    bool duringTick;          // painted right after the first zone's capture of a tick
    unsigned changedZones;    // the zones that must report the change (a bit per zone)
};

// Names the cases in test listings.
void PrintTo(const DamageScene& scene, std::ostream* out) {
    *out << scene.name;
}

// Six zones on a 1280 x 720 output, apart from each other and each across an edge of the
// picture's 80 x 80 tiles; one reaches past the right edge of the output, one lies beyond it.
const std::vector<Zone> kDamageZones = {{60, 60, 40, 30},   {150, 60, 40, 30},   {60, 150, 40, 30},
                                        {600, 400, 40, 30}, {1260, 300, 40, 30}, {1290, 10, 8, 8}};
constexpr std::uint32_t kFillColour = 0x123456;  // no tile of the picture has it

// The zones' reports as the output changes under a fullscreen scene_painter_wayland (its still
// scene; $HALO_SCENE_PAINTER names the program) on a private sway at scale 1, without borders.
// Zones are read tick by tick in zone order, as the core reads them. How many ticks a change
// takes to show is the source's business: the ticks go on until every zone is exact, and a few
// more. Meanwhile the zones away from the change never say they changed and are exact on every
// tick; the zones on it say so at least once; each zone copy is a capture that said it changed;
// a change away from every zone takes no copy of the output.
template <typename TestBase>
class PaintedOutput : public TestBase {
  protected:
    void SetUp() override {
        if (Environment("WAYLAND_DISPLAY").empty() || Environment("HALO_SCENE_PAINTER").empty()) {
            GTEST_SKIP() << "not inside a sway session with the painter (run through ctest)";
        }
        signal(SIGPIPE, SIG_IGN);  // a painter that died fails the test, not the program
        ASSERT_FALSE(sway_.Socket().empty()) << "the private sway did not start";
        halo::testing::ChildProcess::Launch launch;
        launch.arguments = {Environment("HALO_SCENE_PAINTER"), "still"};
        launch.environment = {{"WAYLAND_DISPLAY", sway_.Socket()}};
        launch.reportFd = STDOUT_FILENO;
        launch.input = true;
        painter_ = std::make_unique<halo::testing::ChildProcess>(launch);
        ASSERT_EQ(painter_->ReadReport(std::chrono::seconds(10)), "ready");
        capture_.Open();
        MakeZones(capture_, kDamageZones);
        ASSERT_EQ(TickUntilShown(capture_, kDamageZones, picture_), "");
        Settle();
    }

    // Ticks until no zone has said it changed for half a second, 10 seconds at most: sway
    // redraws the whole output once more a moment after the window shows.
    void Settle() {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        Clock::time_point quiet = Clock::now();
        while (Clock::now() < deadline && Clock::now() - quiet < std::chrono::milliseconds(500)) {
            if (TickZones(capture_, kDamageZones, picture_).changed != 0) {
                quiet = Clock::now();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Paints a rectangle and waits until the compositor has it.
    void Paint(int x, int y, int width, int height, std::uint32_t colour = kFillColour) {
        char line[80];
        std::snprintf(line, sizeof line, "fill %d %d %d %d %06X\n", x, y, width, height, colour);
        ASSERT_TRUE(painter_->Send(line));
        ASSERT_EQ(painter_->ReadReport(std::chrono::seconds(10)), "filled");
        picture_.Fill(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                      static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                      colour);
    }

    static Picture StillScene() {
        Picture picture{1280, 720, "", std::vector<std::uint8_t>(std::size_t{4} * 1280 * 720)};
        halo::scene::PaintSceneFrame(halo::scene::Scene::Still, 0, 1280, 720, picture.pixels.data(),
                                     4 * 1280, halo::scene::Xrgb8888);
        return picture;
    }

    PrivateSway sway_{"output HEADLESS-1 resolution 1280x720 scale 1\ndefault_border none\n"};
    std::unique_ptr<halo::testing::ChildProcess> painter_;
    WlrScreencopyCapture capture_{sway_.Options()};
    Picture picture_ = StillScene();
};

class WlrScreencopyDamageTest : public PaintedOutput<::testing::TestWithParam<DamageScene>> {
  protected:
    // Paints the scene's rectangle.
    void Paint(const DamageScene& scene) {
        PaintedOutput::Paint(scene.x, scene.y, scene.width, scene.height);
    }

    // One tick, checked as the class comment says; true when every zone is exact.
    bool CheckedTick(const std::string& when, const std::function<void()>& afterFirstZone = {}) {
        const TickResult tick = TickZones(capture_, kDamageZones, picture_, afterFirstZone);
        const unsigned away = tick.changed & ~GetParam().changedZones;
        EXPECT_EQ(away, 0u) << "zones away from the change said they changed, " << when;
        bool exact = true;
        for (std::size_t zone = 0; zone < kDamageZones.size(); ++zone) {
            if (((GetParam().changedZones >> zone) & 1u) == 0) {
                EXPECT_EQ(tick.differences[zone], "") << when;
            }
            exact = exact && tick.differences[zone].empty();
            changedReports_ += (tick.changed >> zone) & 1u;
        }
        changedZones_ |= tick.changed;
        return exact;
    }

    unsigned changedZones_ = 0;         // the zones that said they changed so far
    std::uint64_t changedReports_ = 0;  // the captures that said so
};

TEST_P(WlrScreencopyDamageTest, OnlyZonesOnTheChangeChangeAndEveryZoneIsExact) {
    const DamageScene& scene = GetParam();
    // Still: no zone changes or is copied again.
    const WlrScreencopyCapture::Counts still = capture_.GetCounts();
    for (int tick = 0; tick < 5; ++tick) {
        const TickResult result = TickZones(capture_, kDamageZones, picture_);
        EXPECT_EQ(result.changed, 0u) << "still tick " << tick;
        EXPECT_EQ(result.differences, std::vector<std::string>(kDamageZones.size()))
            << "still tick " << tick;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(capture_.GetCounts().zoneCopies, still.zoneCopies);

    const WlrScreencopyCapture::Counts before = capture_.GetCounts();
    if (scene.duringTick) {
        CheckedTick("the tick of the change", [&] { Paint(scene); });
    } else if (scene.width > 0) {
        Paint(scene);
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    bool shown = false;
    while (!shown && Clock::now() < deadline) {
        shown = CheckedTick("before the change showed");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(shown) << "the change did not show within 10 seconds";
    for (int tick = 0; tick < 5; ++tick) {
        EXPECT_TRUE(CheckedTick("after the change showed")) << "tick " << tick;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(changedZones_, scene.changedZones);
    EXPECT_EQ(capture_.GetCounts().zoneCopies - before.zoneCopies, changedReports_);
    // A change away from every zone costs no copy of the output: the damage probes saw it.
    if (scene.changedZones == 0 && capture_.ProbesDamage()) {
        EXPECT_EQ(capture_.GetCounts().snapshots, before.snapshots);
    }
    EXPECT_EQ(capture_.GetCounts().failedCopies, 0u);
}

using halo::testing::Zones;

INSTANTIATE_TEST_SUITE_P(
    Scenes, WlrScreencopyDamageTest,
    ::testing::Values(
        DamageScene{"still", 0, 0, 0, 0, false, 0},
        DamageScene{"inside_one_zone", 160, 70, 5, 5, false, Zones({1})},
        // Zone 1 covers x 150 to 189, y 60 to 89.
        DamageScene{"first_pixel_of_a_zone", 150, 60, 1, 1, false, Zones({1})},
        DamageScene{"last_pixel_of_a_zone", 189, 89, 1, 1, false, Zones({1})},
        DamageScene{"right_of_a_zone", 190, 70, 1, 1, false, 0},
        DamageScene{"below_a_zone", 160, 90, 1, 1, false, 0},
        DamageScene{"left_of_a_zone", 149, 70, 1, 1, false, 0},
        DamageScene{"above_a_zone", 160, 59, 1, 1, false, 0},
        DamageScene{"across_two_zones", 70, 80, 5, 80, false, Zones({0, 2})},
        DamageScene{"on_the_zone_across_the_edge", 1270, 310, 10, 10, false, Zones({4})},
        DamageScene{"whole_screen", 0, 0, 1280, 720, false, Zones({0, 1, 2, 3, 4})},
        // Painted after zone 0's capture, on zone 0 or on zone 3, whose copy may or may not be
        // under way.
        DamageScene{"during_a_tick_on_a_zone_read", 70, 70, 5, 5, true, Zones({0})},
        DamageScene{"during_a_tick_on_a_zone_on_its_way", 610, 410, 10, 10, true, Zones({3})}),
    [](const ::testing::TestParamInfo<DamageScene>& tested) { return tested.param.name; });

// A zone that changes on every tick for a while (a game), then changes away from every zone (a
// video), then a zone again: the source gives up its damage probes for whole copies with damage
// and comes back to them, and every zone is exact throughout.
class WlrScreencopyBusyTest : public PaintedOutput<::testing::Test> {
  protected:
    // Paints a rectangle, leaves the compositor a frame to show it and ticks once; the zones
    // other than `paintedZone` (-1: none) must be exact and, when `unchanged`, say so. (The first
    // copy after leaving the probes is read whole: every zone may say it changed then.)
    void PaintThenTick(int x, int y, int width, int height, std::uint32_t colour, int paintedZone,
                       bool unchanged) {
        Paint(x, y, width, height, colour);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        const TickResult tick = TickZones(capture_, kDamageZones, picture_);
        for (std::size_t zone = 0; zone < kDamageZones.size(); ++zone) {
            if (static_cast<int>(zone) != paintedZone) {
                EXPECT_EQ(tick.differences[zone], "");
                EXPECT_TRUE(!unchanged || ((tick.changed >> zone) & 1u) == 0)
                    << "zone " << zone + 1 << " said it changed";
            }
        }
    }

    // Ticks until every zone is exact, 10 seconds at most.
    void TickUntilExact() { ASSERT_EQ(TickUntilShown(capture_, kDamageZones, picture_), ""); }
};

TEST_F(WlrScreencopyBusyTest, ZonesThatChangeEveryTickAndThenNotAreExactThroughout) {
    ASSERT_TRUE(capture_.ProbesDamage());
    // Zone 1 (60, 60, 40 x 30) changes on every tick.
    for (int tick = 0; tick < 24; ++tick) {
        PaintThenTick(60, 60, 40, 30, tick % 2 == 0 ? 0x204060 : 0x604020, 0, false);
    }
    TickUntilExact();
    EXPECT_FALSE(capture_.ProbesDamage()) << "whole copies with damage while the zone changes";
    // Only the middle changes: every zone stays exact, and the probes come back (whole copies
    // may read every zone again meanwhile: between two of them sway may show the painter's
    // buffer directly, which counts as damage of the whole output).
    for (int tick = 0; tick < 300 && !capture_.ProbesDamage(); ++tick) {
        PaintThenTick(400, 600, 20, 20, tick % 2 == 0 ? 0x206040 : 0x402060, -1, false);
    }
    ASSERT_TRUE(capture_.ProbesDamage()) << "probes again once the zones stand still";
    // With the probes no zone says it changed. (The first probe reports the damage since the
    // last copy, the whole output here, and the copy it brings reads every zone again: a few
    // ticks.)
    for (int tick = 0; tick < 12; ++tick) {
        SCOPED_TRACE("tick " + std::to_string(tick) + " with the probes back");
        PaintThenTick(400, 600, 20, 20, tick % 2 == 0 ? 0x206040 : 0x402060, -1, tick > 4);
    }
    // A zone changes again: the probes see it.
    Paint(600, 400, 40, 30, 0x123456);
    TickUntilExact();
    EXPECT_EQ(capture_.GetCounts().failedCopies, 0u);
}

// Between ticks the event loop watches the connection while the probes tell what changes: a
// change of a zone asks for its whole copy as soon as the probe's answer comes, so the very next
// tick reads it; a change away from the zones keeps the watch and asks for no copy.
class WlrScreencopyWatchTest : public PaintedOutput<::testing::Test> {
  protected:
    // What the event loop does between two ticks for `wait`: while the source asks for the
    // watch, each time its descriptor is readable it hands the news over.
    void Watch(std::chrono::milliseconds wait) {
        const Clock::time_point until = Clock::now() + wait;
        while (Clock::now() < until && capture_.WatchUntilNextTick()) {
            pollfd watched{capture_.WatchFd(), POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (poll(&watched, 1, static_cast<int>(std::max<long long>(left.count(), 0))) > 0) {
                capture_.WatchedFdReadable();
            }
        }
        // The rest of the wait, as the loop waits for the timer.
        std::this_thread::sleep_for(
            std::max(std::chrono::nanoseconds(0), std::chrono::nanoseconds(until - Clock::now())));
    }

    // What the window's loop does until the next tick is due in `wait`: it watches while the
    // source asks, calls it back when it asks to be, and stops as soon as the source says a
    // picture is waiting (true: the loop runs the tick then).
    bool WatchUntilTick(std::chrono::milliseconds wait) {
        const Clock::time_point until = Clock::now() + wait;
        while (Clock::now() < until) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            const int callIn = capture_.MsUntilCall();
            if (callIn >= 0) {
                left = std::min(left, std::chrono::milliseconds(callIn));
            }
            halo::linux_layer::WatchNews news = halo::linux_layer::WatchNews::Nothing;
            pollfd watched{capture_.WatchFd(), POLLIN, 0};
            const bool watching = capture_.WatchUntilNextTick();
            if (poll(&watched, watching ? 1 : 0,
                     static_cast<int>(std::max<long long>(left.count(), 0))) > 0) {
                news = capture_.WatchedFdReadable();
            } else if (callIn >= 0) {
                news = capture_.CallTimeCame();
            }
            if (news == halo::linux_layer::WatchNews::PictureWaiting) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(WlrScreencopyWatchTest, AChangeOfAZoneIsReadByTheNextTick) {
    ASSERT_TRUE(capture_.ProbesDamage());
    TickZones(capture_, kDamageZones, picture_);
    ASSERT_TRUE(capture_.WatchUntilNextTick());
    ASSERT_GE(capture_.WatchFd(), 0);

    // Away from every zone: watched on, and no whole copy asked for.
    const WlrScreencopyCapture::Counts away = capture_.GetCounts();
    Paint(400, 600, 20, 20);
    Watch(std::chrono::milliseconds(100));
    EXPECT_TRUE(capture_.WatchUntilNextTick());
    TickResult tick = TickZones(capture_, kDamageZones, picture_);
    EXPECT_EQ(tick.changed, 0u);
    EXPECT_EQ(capture_.GetCounts().snapshots, away.snapshots);

    // On zone 2, painted right after a tick: the next tick shows it, every zone exact.
    for (const std::uint32_t colour : {0x123456u, 0x654321u, 0x2468ACu}) {
        Paint(160, 70, 5, 5, colour);
        Watch(std::chrono::milliseconds(100));
        tick = TickZones(capture_, kDamageZones, picture_);
        EXPECT_EQ(tick.differences, std::vector<std::string>(kDamageZones.size()))
            << std::hex << colour;
        EXPECT_EQ(tick.changed, Zones({1})) << std::hex << colour;
    }
    EXPECT_EQ(capture_.GetCounts().failedCopies, 0u);
}

// With the tick period told, the loop runs a tick as soon as the copy a change asked for lands,
// instead of at the tick's time; a zone that keeps changing gets no more copies than one a
// period.
TEST_F(WlrScreencopyWatchTest, ACopyThatLandsBetweenTicksIsTakenAtOnceAndCopiesKeepThePeriod) {
    ASSERT_TRUE(capture_.ProbesDamage());
    constexpr std::chrono::milliseconds kPeriod{150};
    capture_.TickPeriodIs(static_cast<int>(kPeriod.count()));
    TickZones(capture_, kDamageZones, picture_);

    // Zone 2 painted after a tick, whenever: the loop is told before a tick of a whole minute
    // is due, and that tick reads every zone exact.
    for (const std::uint32_t colour : {0x123456u, 0x654321u, 0x2468ACu}) {
        Paint(160, 70, 5, 5, colour);
        ASSERT_TRUE(WatchUntilTick(std::chrono::minutes(1))) << std::hex << colour;
        const TickResult tick = TickZones(capture_, kDamageZones, picture_);
        EXPECT_EQ(tick.differences, std::vector<std::string>(kDamageZones.size()))
            << std::hex << colour;
        EXPECT_EQ(tick.changed, Zones({1})) << std::hex << colour;
    }

    // Zone 2 painted over and over, the loop ticking at each picture and at the period: the
    // copies stay a period apart.
    const WlrScreencopyCapture::Counts before = capture_.GetCounts();
    const Clock::time_point start = Clock::now();
    for (std::uint32_t step = 0; step < 60; ++step) {
        Paint(160, 70, 5, 5, 0x102030u + step);
        WatchUntilTick(std::chrono::milliseconds(10));
        TickZones(capture_, kDamageZones, picture_);
    }
    const auto spell = Clock::now() - start;
    const std::uint64_t copies = capture_.GetCounts().snapshots - before.snapshots;
    EXPECT_GE(copies, 2u);
    EXPECT_LE(copies, static_cast<std::uint64_t>(spell / kPeriod) + 1u)
        << "in " << std::chrono::duration_cast<std::chrono::milliseconds>(spell).count() << " ms";
    EXPECT_EQ(capture_.GetCounts().failedCopies, 0u);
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
