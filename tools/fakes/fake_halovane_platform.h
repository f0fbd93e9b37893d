#pragma once
// A HalovanePlatform that records what the program asks of its platform, as lines of text in
// call order, and serves each zone's capture from a solid colour chosen by the test, in 3-byte
// pixels as a Windows bitmap holds them or in 4-byte pixels as X11 and Wayland images do.

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "capture/halovane_platform.h"

namespace halovane {

struct FakeBox {
    std::string caption;
    std::string text;
    bool operator==(const FakeBox&) const = default;
};

class FakeHalovanePlatform : public HalovanePlatform {
  public:
    // Settings of the fake.
    ScreenSize screen{1920, 1080};
    std::vector<std::string> failingSounds;  // paths whose playing fails
    int failingBitmapZone = -1;              // zone whose bitmap cannot be created
    bool timerUnavailable = false;           // enabling the timer throws
    std::array<std::array<std::uint8_t, 3>, 14> zoneColour{};  // red, green, blue per zone
    // Runs while a box is up, as a nested message loop would deliver events.
    std::function<void(const FakeBox&)> onBox;
    // With false, captures are only counted (nothing allocates per tick).
    bool logCaptures = true;
    // The pixel format of the capture bitmaps made from now on. Bgr24 rows are padded to a
    // multiple of 4 bytes; Bgrx32 rows are 4 * width bytes whose unused bytes hold junk that
    // differs from pixel to pixel, which the reduction must ignore.
    halo::PixelFormat pixelFormat = halo::PixelFormat::Bgr24;

    // What happened.
    std::vector<std::string> log;
    std::vector<FakeBox> boxes;
    std::array<std::string, 5> labels{};  // in ValueLabel's order
    std::array<int, 5> shownPositions{-1, -1, -1, -1, -1};
    bool timerArmed = false;
    std::uint16_t timerInterval = 0;
    bool hiddenAtStart = false;
    bool windowVisible = false;
    bool trayVisible = true;  // the icon is placed when the window is created
    bool closeRequested = false;
    bool desktopDCHeld = false;
    int captures = 0;
    std::array<bool, 14> hasBitmap{};

    void ShowError(std::string_view caption, std::string_view text) override {
        boxes.push_back({std::string(caption), std::string(text)});
        log.push_back("box " + std::string(caption) + ": " + std::string(text));
        if (onBox) {
            onBox(boxes.back());
        }
    }
    void SetLabelText(ValueLabel label, std::string_view text) override {
        labels[static_cast<int>(label)] = std::string(text);
    }
    void ShowSliderPosition(Slider bar, int position) override {
        shownPositions[static_cast<int>(bar)] = position;
    }
    void SetFrameTimer(bool enabled, std::uint16_t intervalMs) override {
        if (enabled && timerUnavailable) {
            throw std::runtime_error("Not enough timers available");
        }
        timerArmed = enabled && intervalMs != 0;
        timerInterval = intervalMs;
        log.push_back(enabled ? "timer on " + std::to_string(intervalMs) : "timer off");
    }
    bool PlaySoundFile(const char* path) override {
        log.push_back("sound " + std::string(path));
        for (const std::string& failing : failingSounds) {
            if (failing == path) {
                return false;
            }
        }
        return true;
    }
    void KeepMainWindowHiddenAtStart() override {
        hiddenAtStart = true;
        log.push_back("keep hidden");
    }
    void MinimizeApplication() override {
        windowVisible = false;
        trayVisible = true;
        log.push_back("minimize");
    }
    void RestoreApplication() override { log.push_back("restore"); }
    void ShowMainWindow() override {
        windowVisible = true;
        log.push_back("show window");
    }
    void BringApplicationToFront() override { log.push_back("bring to front"); }
    void CloseMainWindow() override {
        closeRequested = true;
        log.push_back("close window");
    }
    void SetTrayIconVisible(bool visible) override {
        trayVisible = visible;
        log.push_back(visible ? "tray on" : "tray off");
    }
    void HideToTray() override {
        windowVisible = false;
        log.push_back("hide to tray");
    }
    ScreenSize GetScreenSize() override {
        log.push_back("screen size");
        return screen;
    }
    void AcquireDesktopDC() override {
        desktopDCHeld = true;
        log.push_back("get dc");
    }
    void ReleaseDesktopDC() override {
        desktopDCHeld = false;
        log.push_back("release dc");
    }
    void CreateCaptureBitmap(int zone, std::uint16_t width, std::uint16_t height) override {
        if (zone == failingBitmapZone) {
            throw std::runtime_error("Out of system resources");
        }
        Bitmap& bitmap = bitmaps_[zone];
        bitmap.width = width;
        bitmap.height = height;
        bitmap.format = pixelFormat;
        const auto bytes = static_cast<std::ptrdiff_t>(halo::BytesPerPixel(pixelFormat));
        bitmap.stride = (static_cast<std::ptrdiff_t>(width) * bytes + 3) / 4 * 4;
        bitmap.pixels.assign(static_cast<std::size_t>(bitmap.stride) * height, 0);
        bitmap.painted = false;
        hasBitmap[zone] = true;
        log.push_back("bitmap " + std::to_string(zone) + " " + std::to_string(width) + "x" +
                      std::to_string(height));
    }
    halo::PixelBlock CaptureZone(int zone, std::uint16_t x, std::uint16_t y) override {
        if (!hasBitmap[zone]) {
            throw std::logic_error("capture of a zone without a bitmap");
        }
        Bitmap& bitmap = bitmaps_[zone];
        // Repaint only when the test changed the zone's colour, so ticks stay cheap.
        if (!bitmap.painted || bitmap.colour != zoneColour[zone]) {
            Paint(bitmap, zoneColour[zone]);
        }
        ++captures;
        if (logCaptures) {
            log.push_back("capture " + std::to_string(zone) + " at " + std::to_string(x) + "," +
                          std::to_string(y));
        }
        return {bitmap.pixels.data(), bitmap.stride, bitmap.width, bitmap.height, bitmap.format};
    }

  private:
    struct Bitmap {
        std::vector<std::uint8_t> pixels;
        std::ptrdiff_t stride = 0;
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        halo::PixelFormat format = halo::PixelFormat::Bgr24;
        std::array<std::uint8_t, 3> colour{};
        bool painted = false;
    };

    static void Paint(Bitmap& bitmap, const std::array<std::uint8_t, 3>& colour) {
        const std::size_t bytes = halo::BytesPerPixel(bitmap.format);
        for (std::uint16_t row = 0; row < bitmap.height; ++row) {
            std::uint8_t* pixel = bitmap.pixels.data() + row * bitmap.stride;
            for (std::uint16_t column = 0; column < bitmap.width; ++column, pixel += bytes) {
                pixel[0] = colour[2];
                pixel[1] = colour[1];
                pixel[2] = colour[0];
                if (bytes == 4) {
                    pixel[3] = static_cast<std::uint8_t>(0xFF - 37 * column - 11 * row);
                }
            }
        }
        bitmap.colour = colour;
        bitmap.painted = true;
    }

    std::array<Bitmap, 14> bitmaps_{};
};

}  // namespace halovane
