#pragma once
// A ScreenCapture over a picture in memory, for the capture contract: the test shows a picture
// (0xRRGGBB per pixel, rows top first) and the zones read it as a source that reads the screen
// at the tick does. The tick takes the picture shown when it begins; a zone says it did not
// change only when its rectangle in that picture is what it read last time at the same place.
// It reads the black-border lines too.

#include <array>
#include <cstdint>
#include <vector>

#include "halovane/screen_capture.h"
#include "halovane/zone_layout.h"

namespace halovane {

class PictureScreen : public ScreenCapture {
  public:
    PictureScreen(std::uint32_t width, std::uint32_t height);

    // Shows `picture` (width x height pixels); a tick begun from now on reads it.
    void Show(const std::vector<std::uint32_t>& picture) { shown_ = picture; }

    void Open() override { open_ = true; }
    bool IsOpen() const override { return open_; }
    ScreenSize Size() const override { return {width_, height_}; }
    void PrepareZone(int zone, const halo::ZoneRect& place) override;
    void BeginTick() override { read_ = shown_; }
    ZoneCapture CaptureZone(int zone) override;
    bool ReadsBorderLines() const override { return true; }
    void Close() override { open_ = false; }

  private:
    struct Zone {
        std::vector<std::uint8_t> pixels;  // Bgrx32
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        bool read = false;
        std::uint16_t x = 0;  // the zone's place
        std::uint16_t y = 0;
    };

    std::uint32_t width_;
    std::uint32_t height_;
    bool open_ = false;
    std::vector<std::uint32_t> shown_;
    std::vector<std::uint32_t> read_;             // the picture the current tick reads
    std::array<Zone, kCapturePictures> zones_{};  // the zones, then the border lines
};

}  // namespace halovane
