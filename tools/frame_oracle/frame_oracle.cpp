// frame_oracle: runs Halovane's start-up and one frame tick on a simulated screen and prints
// the frame in hex.
//
//   frame_oracle [--pixels bgr24|bgrx32] [--screen FILE] WIDTH HEIGHT [X,Y,W,H,RRGGBB ...]
//
// The screen is black, or the raw pixels of FILE, with the given rectangles painted over it in
// order (as screen_painter paints them). config.txt is read from the current folder, as the
// program reads it. Prints one line "frame <hex>" on success, or "box <caption>: <text>" for each
// box shown.
//
// --pixels chooses how the screen and the zones' capture bitmaps hold their pixels: bgr24 (the
// default) as the Windows program's 24-bit bitmaps, 3 bytes per pixel, rows padded to 4 bytes;
// bgrx32 as X11 and Wayland images, 4 bytes per pixel (blue, green, red, unused), rows of
// exactly 4 * width bytes. Painted pixels get 0xFF in the unused byte.
//
// --screen FILE: WIDTH x HEIGHT pixels, top row first, rows without padding, 3 or 4 bytes per
// pixel. The format follows from the file's size (3 or 4 * WIDTH * HEIGHT bytes) unless
// --pixels names it, in which case the size must match it.
//
// Exit status: 0 with a frame, 1 when boxes were shown or no frame was written, 2 for a usage
// error or an unreadable screen file.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "halovane/colour_pipeline.h"
#include "halovane/halovane_app.h"
#include "halovane/zone_layout.h"
#include "link/device_link.h"
#include "tools/fakes/fake_d2xx.h"
#include "tools/fakes/fake_halovane_platform.h"
#include "tools/fakes/fake_screen_capture.h"

namespace {

constexpr char kUsage[] =
    "usage: frame_oracle [--pixels bgr24|bgrx32] [--screen FILE] WIDTH HEIGHT "
    "[X,Y,W,H,RRGGBB ...]\n";

// The fake platform that records the boxes, and the screen the zones are captured from.
class SimulatedScreen : public halovane::FakeHalovanePlatform, public halovane::FakeScreenCapture {
  public:
    SimulatedScreen(std::uint32_t width, std::uint32_t height, halo::PixelFormat format)
        : FakeScreenCapture(log),
          width_(width),
          height_(height),
          format_(format),
          bytes_(halo::BytesPerPixel(format)),
          pixels_(static_cast<std::size_t>(width) * height * bytes_) {
        size = {width, height};
        pixelFormat = format;
    }

    // The raw screen image: exactly as many bytes as the screen has pixels times bytes_.
    std::vector<std::uint8_t>& Pixels() { return pixels_; }

    void Paint(long x, long y, long w, long h, unsigned long rgb) {
        for (long row = y; row < y + h; ++row) {
            for (long column = x; column < x + w; ++column) {
                if (row < 0 || column < 0 || row >= static_cast<long>(height_) ||
                    column >= static_cast<long>(width_)) {
                    continue;
                }
                std::uint8_t* pixel = &pixels_[(static_cast<std::size_t>(row) * width_ +
                                                static_cast<std::size_t>(column)) *
                                               bytes_];
                pixel[0] = rgb & 0xFF;
                pixel[1] = (rgb >> 8) & 0xFF;
                pixel[2] = (rgb >> 16) & 0xFF;
                if (bytes_ == 4) {
                    pixel[3] = 0xFF;
                }
            }
        }
    }

    void PrepareZone(int zone, const halo::ZoneRect& place) override {
        Zone& z = zones_[zone];
        const std::uint16_t width = place.W;
        const std::uint16_t height = place.H;
        z.width = width;
        z.height = height;
        z.x = place.X;
        z.y = place.Y;
        z.stride =
            (static_cast<std::ptrdiff_t>(width) * static_cast<std::ptrdiff_t>(bytes_) + 3) / 4 * 4;
        z.pixels.assign(static_cast<std::size_t>(z.stride) * height, 0);
    }

    // Copies the screen into the zone's bitmap; pixels outside the screen read as black.
    halovane::ZoneCapture CaptureZone(int zone) override {
        Zone& z = zones_[zone];
        const std::uint32_t x = z.x;
        const std::uint32_t y = z.y;
        for (std::uint32_t row = 0; row < z.height; ++row) {
            for (std::uint32_t column = 0; column < z.width; ++column) {
                const std::uint32_t sx = x + column;
                const std::uint32_t sy = y + row;
                std::uint8_t* out = &z.pixels[row * z.stride + column * bytes_];
                if (sx >= width_ || sy >= height_) {
                    std::memset(out, 0, bytes_);
                    continue;
                }
                std::memcpy(out, &pixels_[(static_cast<std::size_t>(sy) * width_ + sx) * bytes_],
                            bytes_);
            }
        }
        return {{z.pixels.data(), z.stride, z.width, z.height, format_}};
    }

  private:
    struct Zone {
        std::vector<std::uint8_t> pixels;
        std::ptrdiff_t stride = 0;
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        std::uint16_t x = 0;  // the zone's place on the screen
        std::uint16_t y = 0;
    };
    std::uint32_t width_;
    std::uint32_t height_;
    halo::PixelFormat format_;
    std::size_t bytes_;
    std::vector<std::uint8_t> pixels_;
    std::array<Zone, halo::ZoneCount> zones_{};
};

std::optional<halo::PixelFormat> ParseFormat(const char* text) {
    if (std::strcmp(text, "bgr24") == 0) {
        return halo::PixelFormat::Bgr24;
    }
    if (std::strcmp(text, "bgrx32") == 0) {
        return halo::PixelFormat::Bgrx32;
    }
    return std::nullopt;
}

// The whole file, or nullopt when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadFile(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        return std::nullopt;
    }
    return bytes;
}

// What the command line asks for. Exit status 2 when it cannot be used.
struct Request {
    std::optional<halo::PixelFormat> format;  // from --pixels
    const char* screenFile = nullptr;         // from --screen
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<char*> rectangles;  // X,Y,W,H,RRGGBB, painted in order
};

// Reads the options, the screen size and the rectangles; nullopt (after saying why) when they
// cannot be used.
std::optional<Request> ParseArguments(int argc, char** argv) {
    Request request;
    int arg = 1;
    for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
        const std::string option = argv[arg];
        if (arg + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n%s", option.c_str(), kUsage);
            return std::nullopt;
        }
        const char* value = argv[++arg];
        if (option == "--pixels") {
            request.format = ParseFormat(value);
            if (!request.format) {
                std::fprintf(stderr, "unknown pixel format: %s\n%s", value, kUsage);
                return std::nullopt;
            }
        } else if (option == "--screen") {
            request.screenFile = value;
        } else {
            std::fprintf(stderr, "unknown option: %s\n%s", option.c_str(), kUsage);
            return std::nullopt;
        }
    }
    if (argc - arg < 2) {
        std::fputs(kUsage, stderr);
        return std::nullopt;
    }
    request.width = static_cast<std::uint32_t>(std::strtoul(argv[arg], nullptr, 10));
    request.height = static_cast<std::uint32_t>(std::strtoul(argv[arg + 1], nullptr, 10));
    request.rectangles = std::span<char*>(argv + arg + 2, argv + argc);
    return request;
}

// The pixel format whose pixels fill exactly `size` bytes for `pixelCount` pixels, if any.
std::optional<halo::PixelFormat> FormatOfSize(std::size_t size, std::size_t pixelCount) {
    for (const halo::PixelFormat format : {halo::PixelFormat::Bgr24, halo::PixelFormat::Bgrx32}) {
        if (size == halo::BytesPerPixel(format) * pixelCount) {
            return format;
        }
    }
    return std::nullopt;
}

// Reads the screen file and settles the pixel format from its size; nullopt (after saying why)
// when it cannot be read or its size fits neither the screen nor the format asked for.
std::optional<std::vector<std::uint8_t>> ReadScreenFile(Request& request) {
    std::optional<std::vector<std::uint8_t>> image = ReadFile(request.screenFile);
    if (!image) {
        std::fprintf(stderr, "cannot read the screen file %s\n", request.screenFile);
        return std::nullopt;
    }
    const std::size_t pixelCount = static_cast<std::size_t>(request.width) * request.height;
    const std::optional<halo::PixelFormat> sized = FormatOfSize(image->size(), pixelCount);
    if (!sized || (request.format && *request.format != *sized) || pixelCount == 0) {
        const std::string perPixel = request.format
                                         ? std::to_string(halo::BytesPerPixel(*request.format))
                                         : std::string("3 or 4");
        std::fprintf(stderr, "the screen file %s holds %s bytes, not %s x %s pixels of %s bytes\n",
                     request.screenFile, std::to_string(image->size()).c_str(),
                     std::to_string(request.width).c_str(), std::to_string(request.height).c_str(),
                     perPixel.c_str());
        return std::nullopt;
    }
    request.format = sized;
    return image;
}

// Paints the rectangles over the screen in order; false (after saying which) for one that
// cannot be read.
bool PaintRectangles(SimulatedScreen& screen, std::span<char*> rectangles) {
    for (const char* rectangle : rectangles) {
        long x = 0, y = 0, w = 0, h = 0;
        unsigned long rgb = 0;
        if (std::sscanf(rectangle, "%ld,%ld,%ld,%ld,%lx", &x, &y, &w, &h, &rgb) != 5) {
            std::fprintf(stderr, "bad rectangle: %s\n", rectangle);
            return false;
        }
        screen.Paint(x, y, w, h, rgb);
    }
    return true;
}

// Runs Halovane's start-up and, unless it showed a box, one tick; prints the boxes or the last
// frame. 0 with a frame, 1 otherwise.
int PrintOneFrame(SimulatedScreen& screen) {
    halo::FakeD2xx driver;
    halo::DeviceLink link(driver.Api(), screen);
    halovane::HalovaneApp app(screen, screen, link);
    app.OnStart();
    if (screen.boxes.empty()) {
        app.OnTick();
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

}  // namespace

int main(int argc, char** argv) {
    std::optional<Request> request = ParseArguments(argc, argv);
    if (!request) {
        return 2;
    }
    std::optional<std::vector<std::uint8_t>> image;
    if (request->screenFile != nullptr) {
        image = ReadScreenFile(*request);
        if (!image) {
            return 2;
        }
    }
    SimulatedScreen screen(request->width, request->height,
                           request->format.value_or(halo::PixelFormat::Bgr24));
    if (image) {
        screen.Pixels() = std::move(*image);
    }
    if (!PaintRectangles(screen, request->rectangles)) {
        return 2;
    }
    return PrintOneFrame(screen);
}
