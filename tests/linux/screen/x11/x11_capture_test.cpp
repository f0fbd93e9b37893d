// X11Capture against private Xvfb servers: the test paints a known picture on the screen with
// plain Xlib and checks every byte the zones read, on the screen, across its right and bottom
// edges (black outside) and beyond it, through MIT-SHM images and through GetImage requests.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "halovane/colour_pipeline.h"
#include "halovane/zone_layout.h"
#include "platform/linux/screen/x11/x11_capture.h"
#include "tests/linux/screen/x11/refused_damage.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zone_bits.h"

// After the project's headers: Xlib's macros would clash with them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace {

using halo::linux_layer::X11Capture;
using halo::linux_layer::X11CaptureOptions;
using halo::testing::PrivateXServer;
using halo::testing::ScopedEnvironment;

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
const std::string kScreen24 = "320x200x24";

// Paints the screen of a display through a connection of its own and remembers what it
// painted, as 0xRRGGBB per pixel.
class ScreenPainter {
  public:
    explicit ScreenPainter(const std::string& displayName)
        : display_(XOpenDisplay(displayName.c_str())), picture_(kScreenWidth * kScreenHeight) {
        if (display_ == nullptr) {
            throw std::runtime_error("the painter cannot open " + displayName);
        }
        root_ = DefaultRootWindow(display_);
        gc_ = XCreateGC(display_, root_, 0, nullptr);
    }
    ScreenPainter(const ScreenPainter&) = delete;
    ScreenPainter& operator=(const ScreenPainter&) = delete;
    ~ScreenPainter() {
        XFreeGC(display_, gc_);
        XCloseDisplay(display_);
    }

    // A picture in which neighbouring pixels differ in every channel, so that a pixel read
    // from a wrong place shows; then a few plain rectangles on top.
    void PaintPattern(unsigned seed) {
        Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
        auto* data = static_cast<char*>(std::malloc(kScreenWidth * kScreenHeight * 4));
        XImage* image = XCreateImage(display_, visual, 24, ZPixmap, 0, data, kScreenWidth,
                                     kScreenHeight, 32, 0);
        for (int y = 0; y < kScreenHeight; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                const std::uint32_t red = (x * 3 + seed) & 0xFF;
                const std::uint32_t green = (y * 5 + seed * 7) & 0xFF;
                const std::uint32_t blue = ((x ^ y) + seed * 13) & 0xFF;
                const std::uint32_t rgb = red << 16 | green << 8 | blue;
                picture_[y * kScreenWidth + x] = rgb;
                XPutPixel(image, x, y, rgb);
            }
        }
        XPutImage(display_, root_, gc_, image, 0, 0, 0, 0, kScreenWidth, kScreenHeight);
        XDestroyImage(image);  // frees data
        FillRectangle(5, 5, 40, 20, 0xFF0000 + seed);
        FillRectangle(kScreenWidth - 30, kScreenHeight - 25, 30, 25, 0x00FF80);
        FillRectangle(100, kScreenHeight - 1, 120, 1, 0xFFFFFF);
        XSync(display_, False);
    }

    // Changes the screen's size (at most the size the server started with), as a change of
    // resolution does.
    void ResizeScreen(int width, int height) {
        if (!crtcOff_) {
            // The screen cannot shrink below the monitor's mode (Xvfb offers only the start-up
            // size): switch the monitor off first. The framebuffer stays readable.
            XRRScreenResources* resources = XRRGetScreenResources(display_, root_);
            XRRSetCrtcConfig(display_, resources, resources->crtcs[0], CurrentTime, 0, 0, None,
                             RR_Rotate_0, nullptr, 0);
            XRRFreeScreenResources(resources);
            crtcOff_ = true;
        }
        XRRSetScreenSize(display_, root_, width, height, width / 4, height / 4);
        XSync(display_, False);
        width_ = width;
        height_ = height;
    }

    // Waits until the server has done everything painted so far.
    void Sync() { XSync(display_, False); }

    void FillRectangle(int x, int y, int width, int height, std::uint32_t rgb) {
        XSetForeground(display_, gc_, rgb);
        XFillRectangle(display_, root_, gc_, x, y, static_cast<unsigned>(width),
                       static_cast<unsigned>(height));
        for (int row = y; row < y + height; ++row) {
            for (int column = x; column < x + width; ++column) {
                picture_[row * kScreenWidth + column] = rgb;
            }
        }
    }

    // What a zone at (x, y) of width x height must read: the picture, black off the screen.
    // Blue, green, red per pixel.
    std::vector<std::uint8_t> Expected(int x, int y, int width, int height) const {
        std::vector<std::uint8_t> bgr;
        bgr.reserve(static_cast<std::size_t>(width) * height * 3);
        for (int row = y; row < y + height; ++row) {
            for (int column = x; column < x + width; ++column) {
                const bool on = column < width_ && row < height_;
                const std::uint32_t rgb = on ? picture_[row * kScreenWidth + column] : 0;
                bgr.push_back(static_cast<std::uint8_t>(rgb));
                bgr.push_back(static_cast<std::uint8_t>(rgb >> 8));
                bgr.push_back(static_cast<std::uint8_t>(rgb >> 16));
            }
        }
        return bgr;
    }

  private:
    Display* display_;
    Window root_ = 0;
    GC gc_ = nullptr;
    std::vector<std::uint32_t> picture_;
    int width_ = kScreenWidth;
    int height_ = kScreenHeight;
    bool crtcOff_ = false;
};

struct ZoneCase {
    const char* name;
    int x, y, width, height;
};

// Compares a captured block with the expected picture byte by byte (the unused fourth byte
// aside) and by its exact channel sums.
::testing::AssertionResult BlockShows(const halo::PixelBlock& block,
                                      const std::vector<std::uint8_t>& expected, int width,
                                      int height) {
    if (block.format != halo::PixelFormat::Bgrx32 || block.width != width ||
        block.height != height || block.rows == nullptr) {
        return ::testing::AssertionFailure() << "block of " << block.width << " x " << block.height
                                             << ", format " << static_cast<int>(block.format);
    }
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const std::uint8_t* got = block.rows + row * block.stride + column * 4;
            const std::uint8_t* want = expected.data() + (row * width + column) * 3;
            if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) {
                return ::testing::AssertionFailure()
                       << "pixel (" << column << ", " << row << ") reads BGR " << int{got[0]} << ","
                       << int{got[1]} << "," << int{got[2]} << ", expected " << int{want[0]} << ","
                       << int{want[1]} << "," << int{want[2]};
            }
        }
    }
    const halo::PixelBlock expectedBlock{
        expected.data(), width * 3, static_cast<std::uint16_t>(width),
        static_cast<std::uint16_t>(height), halo::PixelFormat::Bgr24};
    if (!(halo::SumBlockReference(block) == halo::SumBlockReference(expectedBlock))) {
        return ::testing::AssertionFailure() << "channel sums differ";
    }
    return ::testing::AssertionSuccess();
}

// The System V segments this process created that still exist: their modes, as
// /proc/sysvipc/shm lists them.
std::vector<unsigned> OurSegmentModes() {
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line);  // header
    std::vector<unsigned> modes;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long key = 0;
        long id = 0;
        unsigned mode = 0;
        unsigned long size = 0;
        long creator = 0;
        fields >> key >> id >> std::oct >> mode >> std::dec >> size >> creator;
        if (creator == getpid()) {
            modes.push_back(mode);
        }
    }
    return modes;
}

constexpr ZoneCase kZoneCases[] = {
    {"inside", 10, 20, 50, 30},
    {"one_pixel_at_origin", 0, 0, 1, 1},
    {"whole_screen", 0, 0, kScreenWidth, kScreenHeight},
    {"across_right_edge", kScreenWidth - 10, 5, 30, 20},
    {"across_bottom_edge", 7, kScreenHeight - 4, 25, 12},
    {"across_corner", kScreenWidth - 3, kScreenHeight - 2, 9, 6},
    {"larger_than_screen", 0, 0, kScreenWidth + 100, kScreenHeight + 50},
    {"last_pixel", kScreenWidth - 1, kScreenHeight - 1, 1, 1},
    {"right_of_screen", kScreenWidth, 10, 8, 8},
    {"below_screen", 0, kScreenHeight + 3, 8, 8},
    {"far_outside", 65000, 65000, 3, 3},
};

// Each capture path (MIT-SHM images, GetImage requests) must read the same, exact pixels.
class X11CaptureScreenTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Running()) << "Xvfb did not start";
        painter_ = std::make_unique<ScreenPainter>(server_.Name());
        painter_->PaintPattern(1);
        X11CaptureOptions options;
        options.displayName = name_.c_str();
        options.sharedMemory = GetParam();
        capture_.Open(options);
    }

    PrivateXServer server_{kScreen24};
    std::string name_ = server_.Name();
    std::unique_ptr<ScreenPainter> painter_;
    X11Capture capture_;
};

TEST_P(X11CaptureScreenTest, ZonesReadTheScreenAndBlackBeyondItsEdges) {
    const auto size = capture_.Size();
    EXPECT_EQ(size.width, static_cast<std::uint32_t>(kScreenWidth));
    EXPECT_EQ(size.height, static_cast<std::uint32_t>(kScreenHeight));

    int zone = 0;
    for (const ZoneCase& c : kZoneCases) {
        capture_.PrepareZone(
            zone, {static_cast<std::uint16_t>(c.x), static_cast<std::uint16_t>(c.y),
                   static_cast<std::uint16_t>(c.width), static_cast<std::uint16_t>(c.height)});
        EXPECT_EQ(capture_.ZoneUsesSharedMemory(zone), GetParam()) << c.name;
        const halo::PixelBlock block = capture_.CaptureZone(zone).pixels;
        EXPECT_TRUE(
            BlockShows(block, painter_->Expected(c.x, c.y, c.width, c.height), c.width, c.height))
            << c.name;
        ++zone;
    }

    // Every zone reads the screen afresh on the next capture.
    painter_->PaintPattern(2);
    zone = 0;
    for (const ZoneCase& c : kZoneCases) {
        const halo::PixelBlock block = capture_.CaptureZone(zone++).pixels;
        EXPECT_TRUE(
            BlockShows(block, painter_->Expected(c.x, c.y, c.width, c.height), c.width, c.height))
            << c.name << " after repainting";
    }
}

// One zone made again at ever other places: no pixel of an earlier capture (nor of the packed
// rows a clipped request leaves) may survive into a later one.
TEST_P(X11CaptureScreenTest, AZoneMovedAroundTheEdgesKeepsNoStalePixels) {
    constexpr int kWidth = 40;
    constexpr int kHeight = 30;
    struct Place {
        int x, y;
    };
    const Place places[] = {
        {20, 20},
        {kScreenWidth - 15, 20},
        {10, kScreenHeight - 8},
        {kScreenWidth - 25, kScreenHeight - 5},
        {kScreenWidth + 2, 0},
        {30, 40},
        {kScreenWidth - 39, kScreenHeight - 29},
        {0, kScreenHeight - 20},
        {kScreenWidth - 1, 100},
        {50, 60},
    };
    unsigned seed = 3;
    for (const Place& place : places) {
        capture_.PrepareZone(3, {static_cast<std::uint16_t>(place.x),
                                 static_cast<std::uint16_t>(place.y), kWidth, kHeight});
        painter_->PaintPattern(seed++);
        const halo::PixelBlock block = capture_.CaptureZone(3).pixels;
        EXPECT_TRUE(BlockShows(block, painter_->Expected(place.x, place.y, kWidth, kHeight), kWidth,
                               kHeight))
            << "at " << place.x << ", " << place.y;
    }
}

// The zones of a tick are asked for together when the tick begins. No capture may hand over
// pixels from before what the caller did since the tick began: a zone made again at another
// place, a zone skipped in one tick and captured in the next after the screen changed, out of
// zone order, a zone captured twice in one tick.
TEST_P(X11CaptureScreenTest, ZonesReadTogetherShowTheScreenAsItIsWhenAsked) {
    struct Place {
        int x, y;
    };
    constexpr int kSize = 24;
    const Place places[] = {{10, 10}, {kScreenWidth - 12, 50}, {40, kScreenHeight - kSize}};
    const auto make = [&](int zone, Place place) {
        capture_.PrepareZone(zone, {static_cast<std::uint16_t>(place.x),
                                    static_cast<std::uint16_t>(place.y), kSize, kSize});
    };
    for (int zone = 0; zone < 3; ++zone) {
        make(zone, places[zone]);
    }
    const auto captureShows = [&](int zone, Place place) {
        return BlockShows(capture_.CaptureZone(zone).pixels,
                          painter_->Expected(place.x, place.y, kSize, kSize), kSize, kSize);
    };
    // A first tick: the zones are captured from now on.
    capture_.BeginTick();
    for (int zone = 0; zone < 3; ++zone) {
        EXPECT_TRUE(captureShows(zone, places[zone])) << "zone " << zone;
    }

    // Zone 1 is made again elsewhere during a tick: its copy, asked for at its old place, is
    // not used.
    painter_->PaintPattern(20);
    capture_.BeginTick();
    EXPECT_TRUE(captureShows(0, places[0]));
    make(1, {100, 120});
    EXPECT_TRUE(captureShows(1, {100, 120})) << "zone made again";
    EXPECT_TRUE(captureShows(2, places[2]));
    make(1, places[1]);

    // Zone 1 is skipped; after a change of the screen it is captured after zone 2.
    painter_->PaintPattern(21);
    capture_.BeginTick();
    EXPECT_TRUE(captureShows(0, places[0]));
    EXPECT_TRUE(captureShows(2, places[2]));
    painter_->PaintPattern(22);
    capture_.BeginTick();
    EXPECT_TRUE(captureShows(2, places[2]));
    EXPECT_TRUE(captureShows(1, places[1])) << "zone captured out of order";

    // A zone captured again in a tick reads the screen afresh; the next tick reads every zone
    // as the screen is then.
    painter_->PaintPattern(23);
    capture_.BeginTick();
    EXPECT_TRUE(captureShows(0, places[0]));
    painter_->PaintPattern(24);
    EXPECT_TRUE(captureShows(0, places[0])) << "zone captured again";
    capture_.BeginTick();
    EXPECT_TRUE(captureShows(0, places[0]));
    EXPECT_TRUE(captureShows(1, places[1]));
    EXPECT_TRUE(captureShows(2, places[2]));
}

TEST_P(X11CaptureScreenTest, AZoneMadeAgainTakesItsNewSize) {
    capture_.PrepareZone(0, {0, 0, 20, 10});
    capture_.CaptureZone(0);
    capture_.PrepareZone(0, {300, 190, 33, 17});
    const halo::PixelBlock block = capture_.CaptureZone(0).pixels;
    EXPECT_TRUE(BlockShows(block, painter_->Expected(300, 190, 33, 17), 33, 17));
}

// A change of resolution arrives as a resize of the root window: zones are then cut at the new
// edge (a request past it would fail and leave the image as it was) and read in full again
// once the screen has grown back, from the first capture after each change.
TEST_P(X11CaptureScreenTest, FollowsTheScreenThroughAResize) {
    constexpr int kWidth = 60;
    constexpr int kHeight = 40;
    capture_.PrepareZone(0, {130, 80, kWidth, kHeight});
    capture_.PrepareZone(1, {155, 95, 10, 10});
    struct Step {
        int screenWidth, screenHeight;
    };
    const Step steps[] = {
        {kScreenWidth, kScreenHeight}, {160, 100}, {kScreenWidth, kScreenHeight}, {150, 90}};
    unsigned seed = 10;
    for (const Step& step : steps) {
        painter_->ResizeScreen(step.screenWidth, step.screenHeight);
        painter_->PaintPattern(seed++);
        capture_.BeginTick();
        EXPECT_TRUE(BlockShows(capture_.CaptureZone(0).pixels, painter_->Expected(130, 80, 60, 40),
                               kWidth, kHeight))
            << "screen " << step.screenWidth << " x " << step.screenHeight;
        EXPECT_TRUE(
            BlockShows(capture_.CaptureZone(1).pixels, painter_->Expected(155, 95, 10, 10), 10, 10))
            << "screen " << step.screenWidth << " x " << step.screenHeight;
    }
    // The size reported for the zone layout stays the one read at start-up.
    EXPECT_EQ(capture_.Size().width, static_cast<std::uint32_t>(kScreenWidth));
}

INSTANTIATE_TEST_SUITE_P(Paths, X11CaptureScreenTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& tested) {
                             return tested.param ? "SharedMemory" : "GetImage";
                         });

// Unchanged zones on a server that reports damage. Zones are read tick by tick in zone order,
// as the core reads them, and every capture is checked byte for byte against the picture; the
// source's count of rectangles asked for shows which zones were copied again. A zone the screen
// drew nothing over since its last capture is not copied and says it did not change; the
// others are copied and say they changed. A server without DAMAGE copies every zone each tick.
struct DamageServer {
    const char* name;
    bool sharedMemory;
    bool damage;  // the server has the DAMAGE extension
    // Between ticks an event loop watches the connection when the capture asks for it
    // (WatchUntilNextTick), and hands over what it sees arrive (WatchedFdReadable).
    bool watched = false;
    // The server refuses the capture's damage object: every zone is then copied each tick.
    bool refused = false;
    bool FollowsDamage() const { return damage && !refused; }
};

enum class SceneChange {
    Still,             // the screen stays still
    PaintedRectangle,  // a rectangle is painted between two ticks
    WholeScreen,       // the whole screen is painted anew between two ticks
    DuringTick,        // the whole screen anew before a tick, the rectangle during it
};

struct DamageScene {
    const char* name;
    SceneChange change;
    int x, y, width, height;  // the rectangle
    // The zones that show a change at the tick after it, with damage (bit per zone).
    unsigned changedZones;
};

// Names the cases in test listings.
void PrintTo(const DamageServer& c, std::ostream* out) {
    *out << c.name;
}
void PrintTo(const DamageScene& c, std::ostream* out) {
    *out << c.name;
}

// Five zones on the screen, apart from each other, one across the right edge, one off it.
constexpr ZoneCase kDamageZones[] = {{"zone_0", 10, 10, 40, 30},
                                     {"zone_1", 100, 10, 40, 30},
                                     {"zone_2", 10, 100, 40, 30},
                                     {"zone_3", 200, 150, 40, 30},
                                     {"across_right_edge", 300, 60, 40, 30},
                                     {"off_screen", 330, 10, 8, 8}};
constexpr int kDamageZoneCount = 6;
constexpr unsigned kAllZones = (1u << kDamageZoneCount) - 1;
constexpr int kZonesOnScreen = 5;

class X11CaptureDamageTest
    : public ::testing::TestWithParam<std::tuple<DamageServer, DamageScene>> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_->Running()) << "Xvfb did not start";
        painter_ = std::make_unique<ScreenPainter>(server_->Name());
        painter_->PaintPattern(1);
        Settle();
        X11CaptureOptions options;
        options.displayName = name_.c_str();
        options.sharedMemory = std::get<0>(GetParam()).sharedMemory;
        halo::testing::RefuseDamageObjects(std::get<0>(GetParam()).refused);
        capture_.Open(options);
        halo::testing::RefuseDamageObjects(false);
        for (int zone = 0; zone < kDamageZoneCount; ++zone) {
            const ZoneCase& z = kDamageZones[zone];
            capture_.PrepareZone(
                zone, {static_cast<std::uint16_t>(z.x), static_cast<std::uint16_t>(z.y),
                       static_cast<std::uint16_t>(z.width), static_cast<std::uint16_t>(z.height)});
        }
    }

    static std::vector<std::string> ServerArguments() {
        if (std::get<0>(GetParam()).damage) {
            return {};
        }
        return {"-extension", "DAMAGE"};
    }

    // The painter's drawing has reached the capture's connection too: the server sends the
    // damage events of a drawing before it reads the painter's next request, and both of the
    // painter's round trips end only after a flush of every client's output.
    void Settle() {
        painter_->Sync();
        painter_->Sync();
    }

    // One tick: begun, then every zone in order, each checked against the picture. `during`
    // runs after the first zone's capture, and the zones are then not checked: their copies may
    // have been made before or after it. Gives the zones whose captures said they changed.
    template <typename During>
    unsigned Tick(const std::string& when, During&& during) {
        LoopWait();
        capture_.BeginTick();
        unsigned changed = 0;
        bool check = true;
        for (int zone = 0; zone < kDamageZoneCount; ++zone) {
            const ZoneCase& z = kDamageZones[zone];
            const halovane::ZoneCapture capture = capture_.CaptureZone(zone);
            if (check) {
                EXPECT_TRUE(BlockShows(capture.pixels,
                                       painter_->Expected(z.x, z.y, z.width, z.height), z.width,
                                       z.height))
                    << z.name << ", " << when;
            }
            if (capture.changed) {
                changed |= 1u << zone;
            }
            if (zone == 0) {
                check = !during();
            }
        }
        if (std::get<0>(GetParam()).watched) {
            watching_ = capture_.WatchUntilNextTick();
        }
        return changed;
    }

    // The event loop's wait before a tick, for a watched capture: what has arrived on the
    // connection (the painter's drawing has, once settled) is handed over.
    void LoopWait() {
        if (!watching_) {
            return;
        }
        pollfd wanted{capture_.WatchFd(), POLLIN, 0};
        if (poll(&wanted, 1, 0) > 0) {
            watching_ = false;
            capture_.WatchedFdReadable();
        }
    }
    unsigned Tick(const std::string& when) {
        return Tick(when, [] { return false; });
    }

    // Checks a tick's changed zones and the copies it made, as the server's damage makes them
    // or, without it, every zone on the screen copied.
    void ExpectTick(const std::string& when, unsigned changed, std::uint64_t copiesBefore,
                    unsigned expectedWithDamage) {
        const bool damage = std::get<0>(GetParam()).FollowsDamage();
        const unsigned expected = damage ? expectedWithDamage : kAllZones;
        EXPECT_EQ(changed, expected) << when;
        int copies = 0;
        for (int zone = 0; zone < kZonesOnScreen; ++zone) {
            copies += (expected >> zone) & 1u;
        }
        EXPECT_EQ(capture_.CopiesAsked() - copiesBefore, static_cast<std::uint64_t>(copies))
            << when;
    }

    std::unique_ptr<PrivateXServer> server_ =
        std::make_unique<PrivateXServer>(kScreen24, ServerArguments());
    std::string name_ = server_->Name();
    std::unique_ptr<ScreenPainter> painter_;
    X11Capture capture_;
    bool watching_ = false;
};

TEST_P(X11CaptureDamageTest, OnlyZonesDrawnOverAreCopiedAndEveryCaptureIsExact) {
    const DamageServer& server = std::get<0>(GetParam());
    const DamageScene& scene = std::get<1>(GetParam());
    EXPECT_EQ(capture_.FollowsDamage(), server.FollowsDamage());

    // The first tick copies every zone on the screen; a still screen then copies nothing.
    std::uint64_t copies = capture_.CopiesAsked();
    ExpectTick("first tick", Tick("first tick"), copies, kAllZones);
    for (int tick = 0; tick < 3; ++tick) {
        copies = capture_.CopiesAsked();
        ExpectTick("still tick", Tick("still tick"), copies, 0);
    }
    // A still screen is left to the event loop's watch.
    EXPECT_EQ(watching_, server.watched);

    const auto paintRectangle = [&] {
        painter_->FillRectangle(scene.x, scene.y, scene.width, scene.height, 0x123456);
        Settle();
        return true;
    };
    switch (scene.change) {
        case SceneChange::Still:
            break;
        case SceneChange::PaintedRectangle:
            paintRectangle();
            break;
        case SceneChange::WholeScreen:
            painter_->PaintPattern(2);
            Settle();
            break;
        case SceneChange::DuringTick: {
            painter_->PaintPattern(2);
            Settle();
            // Every zone's copy is on its way when the rectangle is painted, after the first
            // zone's capture: this tick shows it or not, as the server ordered the requests;
            // the next one must.
            Tick("tick during the change", paintRectangle);
            break;
        }
    }
    copies = capture_.CopiesAsked();
    ExpectTick("tick after the change", Tick("tick after the change"), copies, scene.changedZones);
    // And still again: nothing more to copy.
    copies = capture_.CopiesAsked();
    ExpectTick("still tick after the change", Tick("still tick after the change"), copies, 0);
}

using halo::testing::Zones;

INSTANTIATE_TEST_SUITE_P(
    Scenes, X11CaptureDamageTest,
    ::testing::Combine(
        ::testing::Values(DamageServer{"SharedMemory", true, true},
                          DamageServer{"GetImage", false, true},
                          DamageServer{"Watched", true, true, true},
                          DamageServer{"WithoutDamage", true, false},
                          DamageServer{"DamageRefused", true, true, false, true}),
        ::testing::Values(
            DamageScene{"still", SceneChange::Still, 0, 0, 0, 0, 0},
            DamageScene{"inside_one_zone", SceneChange::PaintedRectangle, 110, 15, 5, 5,
                        Zones({1})},
            // Zone 1 covers x 100 to 139, y 10 to 39.
            DamageScene{"last_pixel_of_a_zone", SceneChange::PaintedRectangle, 139, 39, 1, 1,
                        Zones({1})},
            DamageScene{"first_pixel_of_a_zone", SceneChange::PaintedRectangle, 100, 10, 1, 1,
                        Zones({1})},
            DamageScene{"right_of_a_zone", SceneChange::PaintedRectangle, 140, 20, 1, 1, 0},
            DamageScene{"below_a_zone", SceneChange::PaintedRectangle, 120, 40, 1, 1, 0},
            DamageScene{"left_of_a_zone", SceneChange::PaintedRectangle, 99, 20, 1, 1, 0},
            DamageScene{"above_a_zone", SceneChange::PaintedRectangle, 120, 9, 1, 1, 0},
            DamageScene{"across_two_zones", SceneChange::PaintedRectangle, 30, 30, 5, 80,
                        Zones({0, 2})},
            DamageScene{"on_the_zone_across_the_edge", SceneChange::PaintedRectangle, 310, 70, 10,
                        10, Zones({4})},
            DamageScene{"whole_screen", SceneChange::WholeScreen, 0, 0, 0, 0,
                        Zones({0, 1, 2, 3, 4})},
            // Painted after zone 0's capture, on zone 0 or on zone 3, whose copy may or may
            // not have been made yet.
            DamageScene{"during_a_tick_on_a_zone_read", SceneChange::DuringTick, 15, 15, 5, 5,
                        Zones({0})},
            DamageScene{"during_a_tick_on_a_zone_on_its_way", SceneChange::DuringTick, 205, 155, 10,
                        10, Zones({3})})),
    [](const ::testing::TestParamInfo<std::tuple<DamageServer, DamageScene>>& tested) {
        return std::string(std::get<0>(tested.param).name) + "_" + std::get<1>(tested.param).name;
    });

// Where the server cannot use our shared memory, every zone falls back to GetImage requests
// and reads the same pixels; the X error of a refused attach does not end the program.
struct FallbackCase {
    const char* name;
    std::vector<std::string> serverArguments;
    bool overTcp;
    bool environmentSwitch;
};

// Names the case in test listings.
void PrintTo(const FallbackCase& c, std::ostream* out) {
    *out << c.name;
}

class X11CaptureFallbackTest : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(X11CaptureFallbackTest, ReadsTheSamePixelsWithoutSharedMemory) {
    const FallbackCase& c = GetParam();
    PrivateXServer server(kScreen24, c.serverArguments);
    ASSERT_TRUE(server.Running());
    ScreenPainter painter(server.Name());
    painter.PaintPattern(7);
    const std::string name = c.overTcp ? server.TcpName() : server.Name();
    ScopedEnvironment noShm("HALO_X11_NO_SHM",
                            c.environmentSwitch ? std::optional<std::string>("1") : std::nullopt);

    X11Capture capture;
    X11CaptureOptions options;
    options.displayName = name.c_str();
    capture.Open(options);
    for (int zone = 0; zone < 3; ++zone) {
        const ZoneCase& z = kZoneCases[zone * 2 + 1];
        capture.PrepareZone(
            zone, {static_cast<std::uint16_t>(z.x), static_cast<std::uint16_t>(z.y),
                   static_cast<std::uint16_t>(z.width), static_cast<std::uint16_t>(z.height)});
        EXPECT_FALSE(capture.ZoneUsesSharedMemory(zone));
        EXPECT_TRUE(BlockShows(capture.CaptureZone(zone).pixels,
                               painter.Expected(z.x, z.y, z.width, z.height), z.width, z.height))
            << z.name;
    }
    EXPECT_TRUE(OurSegmentModes().empty()) << "a refused segment was left behind";
    EXPECT_FALSE(capture.ConnectionLost());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, X11CaptureFallbackTest,
    ::testing::Values(
        FallbackCase{"server_without_mit_shm", {"-extension", "MIT-SHM"}, false, false},
        // A TCP client is not local to the server: it refuses the attach
        // (BadAccess), as it does for a remote display.
        FallbackCase{"remote_client_refused", {"-listen", "tcp"}, true, false},
        FallbackCase{"switched_off_by_environment", {}, false, true}),
    [](const ::testing::TestParamInfo<FallbackCase>& tested) { return tested.param.name; });

TEST(X11CaptureSegments, AreMarkedForRemovalAtOnceAndGoneAfterClose) {
    PrivateXServer server(kScreen24);
    ASSERT_TRUE(server.Running());
    ASSERT_TRUE(OurSegmentModes().empty());
    const std::string name = server.Name();
    X11Capture capture;
    X11CaptureOptions options;
    options.displayName = name.c_str();
    capture.Open(options);
    capture.PrepareZone(0, {0, 0, 10, 10});
    capture.PrepareZone(1, {0, 0, 20, 5});
    capture.PrepareZone(2, {0, 0, 7, 9});
    capture.PrepareZone(1, {0, 0, 30, 30});  // made again: its first segment goes
    const std::vector<unsigned> modes = OurSegmentModes();
    ASSERT_EQ(modes.size(), 3u);
    for (unsigned mode : modes) {
        EXPECT_NE(mode & SHM_DEST, 0u)
            << "segment not marked for removal, mode " << std::oct << mode;
        EXPECT_EQ(mode & 0777, 0600u) << std::oct << mode;
    }
    capture.Close();
    EXPECT_FALSE(capture.IsOpen());
    EXPECT_TRUE(OurSegmentModes().empty());
}

TEST(X11CaptureConnection, ALostServerGivesBlackAndAReportInsteadOfAnExit) {
    halo::testing::TempFolder folder;
    auto server = std::make_unique<PrivateXServer>(kScreen24);
    ASSERT_TRUE(server->Running());
    const std::string name = server->Name();
    {
        ScreenPainter painter(name);
        painter.FillRectangle(0, 0, kScreenWidth, kScreenHeight, 0x808080);
    }
    X11Capture capture;
    X11CaptureOptions options;
    options.displayName = name.c_str();
    capture.Open(options);
    capture.PrepareZone(0, {0, 0, 16, 16});
    capture.PrepareZone(1, {0, 0, 16, 16});
    EXPECT_EQ(capture.CaptureZone(0).pixels.rows[0], 0x80);

    server->Kill();
    halo::testing::StderrCapture errors(folder.Path() / "stderr.txt");
    for (int tick = 0; tick < 3; ++tick) {
        capture.BeginTick();
        capture.CaptureZone(0);
    }
    capture.BeginTick();
    const halo::PixelBlock block = capture.CaptureZone(0).pixels;
    const std::string report = errors.Text();
    EXPECT_TRUE(capture.ConnectionLost());
    EXPECT_NE(report.find("Halovane lost the connection to the X display \"" + name + "\""),
              std::string::npos)
        << report;
    const std::vector<std::uint8_t> black(16 * 16 * 3, 0);
    EXPECT_TRUE(BlockShows(block, black, 16, 16));
    // A zone made after the loss uses ordinary memory and reads black too.
    capture.PrepareZone(2, {1, 1, 4, 4});
    EXPECT_TRUE(BlockShows(capture.CaptureZone(2).pixels, std::vector<std::uint8_t>(48, 0), 4, 4));
    capture.Close();
    EXPECT_TRUE(OurSegmentModes().empty());
}

// Screens whose pixels are not 8-bit blue, green, red are refused at start-up with a text
// that names the depth and what to do.
class X11CaptureDepthTest : public ::testing::TestWithParam<int> {};

TEST_P(X11CaptureDepthTest, IsRefusedWithTheDepthNamed) {
    const int depth = GetParam();
    PrivateXServer server("320x200x" + std::to_string(depth));
    ASSERT_TRUE(server.Running());
    const std::string name = server.Name();
    X11Capture capture;
    X11CaptureOptions options;
    options.displayName = name.c_str();
    try {
        capture.Open(options);
        FAIL() << "a " << depth << "-bit screen was accepted";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("The X screen uses " + std::to_string(depth) + "-bit colour"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Set the display to 24-bit colour"), std::string::npos) << text;
    }
    EXPECT_FALSE(capture.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Depths, X11CaptureDepthTest, ::testing::Values(8, 15, 16, 30));

struct WaylandCase {
    const char* name;
    std::optional<std::string> waylandDisplay;
    std::optional<std::string> sessionType;
    bool wayland;
};

// Names the case in test listings.
void PrintTo(const WaylandCase& c, std::ostream* out) {
    *out << c.name;
}

class X11CaptureWaylandTest : public ::testing::TestWithParam<WaylandCase> {};

TEST_P(X11CaptureWaylandTest, AWaylandSessionIsRefusedBeforeAnyDisplayIsOpened) {
    const WaylandCase& c = GetParam();
    ScopedEnvironment display("WAYLAND_DISPLAY", c.waylandDisplay);
    ScopedEnvironment session("XDG_SESSION_TYPE", c.sessionType);
    // Not a display at all: a Wayland session must be refused before it is tried.
    ScopedEnvironment x11("DISPLAY", ":32000");
    const std::string text = X11Capture::WaylandSessionText();
    EXPECT_EQ(text.empty(), !c.wayland);
    X11Capture capture;
    try {
        capture.Open();
        FAIL() << "opened";
    } catch (const std::runtime_error& error) {
        if (c.wayland) {
            EXPECT_EQ(error.what(), text);
            EXPECT_NE(text.find("This is a Wayland session"), std::string::npos);
            EXPECT_NE(text.find("needs an X11 session"), std::string::npos);
        } else {
            EXPECT_NE(std::string(error.what()).find("Cannot open the X display \":32000\""),
                      std::string::npos)
                << error.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, X11CaptureWaylandTest,
    ::testing::Values(WaylandCase{"wayland_display_set", "wayland-0", std::nullopt, true},
                      WaylandCase{"session_type_wayland", std::nullopt, "wayland", true},
                      WaylandCase{"both", "wayland-1", "wayland", true},
                      WaylandCase{"x11_session", std::nullopt, "x11", false},
                      WaylandCase{"empty_wayland_display", "", "tty", false}),
    [](const ::testing::TestParamInfo<WaylandCase>& tested) { return tested.param.name; });

TEST(X11CaptureOpen, WithoutADisplayVariableSaysSo) {
    ScopedEnvironment wayland("WAYLAND_DISPLAY", std::nullopt);
    ScopedEnvironment session("XDG_SESSION_TYPE", std::nullopt);
    ScopedEnvironment display("DISPLAY", std::nullopt);
    X11Capture capture;
    try {
        capture.Open();
        FAIL() << "opened";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("the DISPLAY environment variable is not set"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_FALSE(capture.IsOpen());
}

TEST(X11CaptureZones, BadRequestsThrowAndUnmadeZonesGiveEmptyBlocks) {
    X11Capture capture;
    EXPECT_THROW(capture.PrepareZone(0, {0, 0, 10, 10}), std::runtime_error);  // not open

    PrivateXServer server(kScreen24);
    ASSERT_TRUE(server.Running());
    const std::string name = server.Name();
    X11CaptureOptions options;
    options.displayName = name.c_str();
    capture.Open(options);
    struct Bad {
        int zone;
        std::uint16_t width, height;
    };
    // The numbers after the zones are the black-border lines' (halovane::kBorderLines).
    for (const Bad& bad :
         {Bad{-1, 5, 5}, Bad{halovane::kCapturePictures, 5, 5}, Bad{0, 0, 5}, Bad{0, 5, 0}}) {
        EXPECT_THROW(capture.PrepareZone(bad.zone, {0, 0, bad.width, bad.height}),
                     std::runtime_error)
            << bad.zone << ": " << bad.width << " x " << bad.height;
    }
    for (int zone : {-1, 0, 5, static_cast<int>(halo::ZoneCount), halovane::kCapturePictures}) {
        const halo::PixelBlock block = capture.CaptureZone(zone).pixels;
        EXPECT_EQ(block.rows, nullptr);
        EXPECT_EQ(block.width, 0);
        EXPECT_EQ(block.height, 0);
    }
    capture.Close();
    capture.Close();  // harmless
}

}  // namespace
