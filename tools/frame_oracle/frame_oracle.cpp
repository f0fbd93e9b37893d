// frame_oracle: runs Halovane's start-up and one frame tick on a simulated screen and prints
// the frame in hex.
//
//   frame_oracle WIDTH HEIGHT [X,Y,W,H,RRGGBB ...]
//
// The screen is black with the given rectangles painted over it in order (as screen_painter
// paints them). config.txt is read from the current folder, as the program reads it. Prints
// one line "frame <hex>" on success, or "box <caption>: <text>" for each box shown.

#include <cstdio>
#include <cstring>
#include <vector>

#include "capture/halovane_form.h"
#include "link/device_link.h"
#include "tools/fakes/fake_d2xx.h"
#include "tools/fakes/fake_halovane_platform.h"

namespace {

class SimulatedScreen : public halovane::FakeHalovanePlatform {
  public:
    SimulatedScreen(std::uint32_t width, std::uint32_t height)
        : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height * 3) {
        screen = {width, height};
    }

    void Paint(long x, long y, long w, long h, unsigned long rgb) {
        for (long row = y; row < y + h; ++row) {
            for (long column = x; column < x + w; ++column) {
                if (row < 0 || column < 0 || row >= static_cast<long>(height_) ||
                    column >= static_cast<long>(width_)) {
                    continue;
                }
                std::uint8_t* pixel = &pixels_[(static_cast<std::size_t>(row) * width_ +
                                                static_cast<std::size_t>(column)) *
                                               3];
                pixel[0] = rgb & 0xFF;
                pixel[1] = (rgb >> 8) & 0xFF;
                pixel[2] = (rgb >> 16) & 0xFF;
            }
        }
    }

    void CreateCaptureBitmap(int zone, std::uint16_t width, std::uint16_t height) override {
        Zone& z = zones_[zone];
        z.width = width;
        z.height = height;
        z.stride = (static_cast<std::ptrdiff_t>(width) * 3 + 3) / 4 * 4;
        z.pixels.assign(static_cast<std::size_t>(z.stride) * height, 0);
    }

    // Copies the screen into the zone's bitmap; pixels outside the screen read as black.
    halo::PixelBlock CaptureZone(int zone, std::uint16_t x, std::uint16_t y) override {
        Zone& z = zones_[zone];
        for (std::uint32_t row = 0; row < z.height; ++row) {
            for (std::uint32_t column = 0; column < z.width; ++column) {
                const std::uint32_t sx = x + column;
                const std::uint32_t sy = y + row;
                std::uint8_t* out = &z.pixels[row * z.stride + column * 3];
                if (sx >= width_ || sy >= height_) {
                    out[0] = out[1] = out[2] = 0;
                    continue;
                }
                std::memcpy(out, &pixels_[(static_cast<std::size_t>(sy) * width_ + sx) * 3], 3);
            }
        }
        return {z.pixels.data(), z.stride, z.width, z.height};
    }

  private:
    struct Zone {
        std::vector<std::uint8_t> pixels;
        std::ptrdiff_t stride = 0;
        std::uint16_t width = 0;
        std::uint16_t height = 0;
    };
    std::uint32_t width_;
    std::uint32_t height_;
    std::vector<std::uint8_t> pixels_;
    std::array<Zone, 14> zones_{};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: frame_oracle WIDTH HEIGHT [X,Y,W,H,RRGGBB ...]\n", stderr);
        return 2;
    }
    const auto width = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const auto height = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    SimulatedScreen screen(width, height);
    for (int i = 3; i < argc; ++i) {
        long x = 0, y = 0, w = 0, h = 0;
        unsigned long rgb = 0;
        if (std::sscanf(argv[i], "%ld,%ld,%ld,%ld,%lx", &x, &y, &w, &h, &rgb) != 5) {
            std::fprintf(stderr, "bad rectangle: %s\n", argv[i]);
            return 2;
        }
        screen.Paint(x, y, w, h, rgb);
    }

    halo::FakeD2xx driver;
    halo::DeviceLink link(driver.Api(), screen);
    halovane::TForm1 form(screen, link);
    form.OnCreate();
    if (screen.boxes.empty()) {
        form.OnTimer();
    }
    for (const halovane::FakeBox& box : screen.boxes) {
        std::printf("box %s: %s\n", box.caption.c_str(), box.text.c_str());
    }
    if (!screen.boxes.empty() || driver.Frames().empty()) {
        return 1;
    }
    std::printf("frame ");
    for (std::uint8_t byte : driver.Frames().back()) {
        std::printf("%02X", byte);
    }
    std::printf("\n");
    return 0;
}
