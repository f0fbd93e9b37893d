#pragma once
// A ScreenCapture (and its ScreenRecovery) that serves each zone's capture from a solid colour
// chosen by the test, in 3-byte pixels as a Windows bitmap holds them or in 4-byte pixels as X11
// and Wayland images do, and records what the core asks of it as lines of text in a log it shares
// with the fake platform, so that tests see both in call order.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "halovane/screen_capture.h"
#include "halovane/screen_recovery.h"
#include "halovane/zone_layout.h"

namespace halovane {

class FakeScreenCapture : public ScreenCapture, public ScreenRecovery {
  public:
    // `log` receives the lines; it outlives the fake.
    explicit FakeScreenCapture(std::vector<std::string>& log) : log_(log) {}

    // Settings of the fake.
    ScreenSize size{1920, 1080};
    int failingBitmapZone = -1;  // zone whose picture cannot be made
    std::array<std::array<std::uint8_t, 3>, halo::ZoneCount> zoneColour{};  // red, green, blue
    // With false, captures are only counted (nothing allocates per tick).
    bool logCaptures = true;
    // Zones whose captures say their pixels did not change since the last capture, whatever
    // the fake paints: a test that changes such a zone's colour sees whether the core read the
    // pixels again.
    std::array<bool, halo::ZoneCount> reportUnchanged{};
    // Zones whose captures say the source has no picture for them yet (a cast that has not sent
    // its first picture, a zone made again before its first reading).
    std::array<bool, halo::ZoneCount> withoutPicture{};
    // The pixel format of the pictures made from now on. Bgr24 rows are padded to a multiple
    // of 4 bytes; Bgrx32 and Rgbx32 rows are 4 * width bytes whose unused bytes hold junk that
    // differs from pixel to pixel, which the reduction must ignore.
    halo::PixelFormat pixelFormat = halo::PixelFormat::Bgr24;
    // The picture is gone for good (the user stopped sharing the screen), with this reason.
    bool lost = false;
    std::string lostText;
    // The source is getting its picture back by itself.
    bool recovering = false;
    // ShareAgain() is offered, and what it does: whether the picture comes back.
    bool canShareAgain = false;
    bool shareAgainWorks = true;

    // What happened.
    bool open = false;
    int captures = 0;
    int suspends = 0;
    int resumes = 0;
    int sharedAgain = 0;
    // Ticks begun and ended, and captures of a zone that came outside a tick (before any began,
    // after the last one ended) or a second time in one tick.
    int ticks = 0;
    int endedTicks = 0;
    int capturesOutsideATick = 0;
    std::array<bool, halo::ZoneCount> hasBitmap{};

    void Open() override;
    bool IsOpen() const override { return open; }
    ScreenSize Size() const override;
    void PrepareZone(int zone, const halo::ZoneRect& place) override;
    void BeginTick() override { ++ticks; }
    void EndTick() override { endedTicks = ticks; }
    ZoneCapture CaptureZone(int zone) override;
    bool Lost() const override { return lost; }
    std::string LostText() const override { return lostText; }
    Recovery AdvanceRecovery() override {
        return recovering ? Recovery::InProgress : Recovery::None;
    }
    void Suspending() override { ++suspends; }
    void Resumed() override { ++resumes; }
    bool CanShareAgain() const override { return canShareAgain; }
    void ShareAgain() override {
        ++sharedAgain;
        lost = !shareAgainWorks;
    }
    void Close() override;

  private:
    struct Bitmap {
        std::vector<std::uint8_t> pixels;
        std::ptrdiff_t stride = 0;
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        halo::PixelFormat format = halo::PixelFormat::Bgr24;
        std::array<std::uint8_t, 3> colour{};
        bool painted = false;
        std::uint16_t x = 0;  // the zone's place on the screen
        std::uint16_t y = 0;
    };

    static void Paint(Bitmap& bitmap, const std::array<std::uint8_t, 3>& colour);

    std::vector<std::string>& log_;
    std::array<Bitmap, halo::ZoneCount> bitmaps_{};
    // The tick in which each zone was last captured (0: none yet).
    std::array<int, halo::ZoneCount> capturedInTick_{};
};

}  // namespace halovane
