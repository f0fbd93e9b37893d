// Halovane's frame tick on Linux against a real X server: the zones of the shipped config.txt,
// laid out by the core's zone layout code on the display's screen, captured by the Linux
// layer's X11Capture and reduced with ReduceBlock into a frame buffer, as HalovaneApp::SampleZone
// does on every tick. The display's screen is painted first with a picture in which neighbouring
// pixels differ in every channel (as the root window's background, so it survives this program).
//
//   halo_x11_bench [Google Benchmark flags]   runs the benchmarks on $DISPLAY
//   halo_x11_bench --paint                    paints the picture on $DISPLAY and ends
//
// scripts/bench and scripts/bench-linux start a private 1920x1080x24 Xvfb for it. Names end in
// the screen's /W/H; items_per_second is pixels of the sampled zones per second:
//   X11Tick/Shm        the tick's capture and reduction: one MIT-SHM GetImage per zone into
//                      the zone's shared image (the 14 requests sent together), ReduceBlock
//                      into the frame buffer
//   X11Tick/GetImage   the same through GetImage requests (the fallback without shared memory)
//   X11Capture/Shm     the 14 MIT-SHM copies alone
//   X11FullScreen/Shm  another design, as a baseline: one XShmGetImage of the whole screen,
//                      then ReduceBlock on each zone inside it (checked to give the same frame)
//   ZonesReduce        ReduceBlock on the 14 captured images alone, no X request
//   ZonesMemcpy        memcpy of the 14 captured images into another buffer: the yardstick

#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/sample_layout.h"
#include "bench/zone_baselines.h"
#include "halovane/colour_pipeline.h"
#include "halovane/zone_layout.h"
#include "platform/linux/screen/x11/x11_capture.h"

// After the project's headers: Xlib's macros would clash with them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace {

using halo::linux_layer::X11Capture;
using halo::linux_layer::X11CaptureOptions;

using halo::kSyncByte;

// The picture: red grows from left to right, green from top to bottom and blue along the other
// diagonal, so that every zone has an average of its own, and the low four bits of each channel
// follow a fine pattern, so that no two neighbouring pixels are equal.
std::uint32_t PicturePixel(int x, int y, int width, int height) {
    const int across = x * 255 / std::max(width - 1, 1);
    const int down = y * 255 / std::max(height - 1, 1);
    const std::uint32_t red = (across & 0xF0) | ((x * 7 + y * 3) & 0x0F);
    const std::uint32_t green = (down & 0xF0) | ((y * 5 + x) & 0x0F);
    const std::uint32_t blue = (((255 - across + down) / 2) & 0xF0) | ((x ^ y) & 0x0F);
    return red << 16 | green << 8 | blue;
}

// Sets the picture as the root window's background and clears the window with it. The server
// keeps the background after this connection closes, and repaints it wherever a window that
// covered it goes away.
void PaintScreen(Display* display) {
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int width = DisplayWidth(display, screen);
    const int height = DisplayHeight(display, screen);
    XImage* image =
        XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0, nullptr,
                     static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) {
        throw std::runtime_error("cannot make an image of the screen's size");
    }
    std::vector<char> pixels(static_cast<std::size_t>(image->bytes_per_line) * height);
    image->data = pixels.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            XPutPixel(image, x, y, PicturePixel(x, y, width, height));
        }
    }
    const Pixmap pixmap = XCreatePixmap(display, root, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 24);
    const GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    XSetWindowBackgroundPixmap(display, root, pixmap);
    XClearWindow(display, root);
    XFreeGC(display, gc);
    XFreePixmap(display, pixmap);  // the window holds on to it
    XSync(display, False);
    image->data = nullptr;  // the pixels belong to the vector
    XDestroyImage(image);
}

// The sample settings on the display's screen, with the tick's captures opened on it.
class X11Rig {
  public:
    X11Rig() {
        shared_.Open();
        getImage_.Open(X11CaptureOptions{nullptr, false, {}});
        const halovane::ScreenSize screen = shared_.Size();
        layout_ = halo::bench::LoadSampleLayout(HALO_SOURCE_DIR "/assets/config.txt", screen.width,
                                                screen.height);
        for (int zone = 0; zone < static_cast<int>(halo::ZoneCount); ++zone) {
            const halo::ZoneRect& rect = layout_.zones[zone];
            if (layout_.Samples(zone + 1) && rect.W != 0 && rect.H != 0) {
                shared_.PrepareZone(zone, rect);
                getImage_.PrepareZone(zone, rect);
                sharedMemory_ = sharedMemory_ && shared_.ZoneUsesSharedMemory(zone);
            }
        }
    }

    // One tick's capture and reduction through `capture` into `frame`, as SampleZone does it.
    void Tick(X11Capture& capture, std::uint8_t* frame) const {
        capture.BeginTick();
        frame[0] = kSyncByte;
        for (int slot = 1; slot <= static_cast<int>(halo::ZoneCount); ++slot) {
            if (!layout_.Samples(slot)) {
                continue;
            }
            const halo::ZoneRect& rect = layout_.zones[slot - 1];
            std::uint8_t* rgb = frame + 3 * slot - 2;
            if (rect.W == 0 || rect.H == 0) {
                rgb[0] = rgb[1] = rgb[2] = 0;
                continue;
            }
            halo::ReduceBlock(capture.CaptureZone(slot - 1).pixels, layout_.adjustments, rgb);
        }
    }

    X11Capture& Shared() { return shared_; }
    X11Capture& GetImage() { return getImage_; }
    const halo::bench::SampleLayout& Layout() const { return layout_; }
    bool AllZonesShared() const { return sharedMemory_; }

  private:
    X11Capture shared_;
    X11Capture getImage_;
    halo::bench::SampleLayout layout_;
    bool sharedMemory_ = true;
};

X11Rig& Rig() {
    static X11Rig rig;
    return rig;
}

// The link's frame buffer: 32768 bytes, of which a tick writes the first 43.
using FrameBuffer = std::array<std::uint8_t, 32768>;

void SetPixels(benchmark::State& state) {
    state.SetItemsProcessed(
        static_cast<std::int64_t>(state.iterations() * Rig().Layout().SampledPixels()));
}

void TickShm(benchmark::State& state) {
    X11Rig& rig = Rig();
    if (!rig.AllZonesShared()) {
        state.SkipWithError("the X server does not take our shared-memory segments");
        return;
    }
    FrameBuffer frame{};
    for (auto _ : state) {
        rig.Tick(rig.Shared(), frame.data());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    SetPixels(state);
}

void TickGetImage(benchmark::State& state) {
    X11Rig& rig = Rig();
    FrameBuffer frame{};
    for (auto _ : state) {
        rig.Tick(rig.GetImage(), frame.data());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    SetPixels(state);
}

void CaptureShm(benchmark::State& state) {
    X11Rig& rig = Rig();
    const halo::bench::SampleLayout& layout = rig.Layout();
    for (auto _ : state) {
        rig.Shared().BeginTick();
        for (int zone = 0; zone < static_cast<int>(halo::ZoneCount); ++zone) {
            if (layout.Samples(zone + 1)) {
                const halo::PixelBlock block = rig.Shared().CaptureZone(zone).pixels;
                benchmark::DoNotOptimize(block.rows);
            }
        }
        benchmark::ClobberMemory();
    }
    SetPixels(state);
}

// The 14 zones' images as the last capture left them.
std::vector<halo::PixelBlock> CapturedBlocks() {
    X11Rig& rig = Rig();
    std::vector<halo::PixelBlock> blocks;
    rig.Shared().BeginTick();
    for (int zone = 0; zone < static_cast<int>(halo::ZoneCount); ++zone) {
        const halo::ZoneRect& rect = rig.Layout().zones[zone];
        if (rig.Layout().Samples(zone + 1) && rect.W != 0 && rect.H != 0) {
            blocks.push_back(rig.Shared().CaptureZone(zone).pixels);
        }
    }
    return blocks;
}

void ZonesReduce(benchmark::State& state) {
    halo::bench::ReduceZonesLoop(state, CapturedBlocks(), Rig().Layout().adjustments);
    SetPixels(state);
}

void ZonesMemcpy(benchmark::State& state) {
    halo::bench::CopyZonesLoop(state, CapturedBlocks());
    SetPixels(state);
}

// One shared-memory image of the whole screen, on a connection of its own.
class FullScreenImage {
  public:
    FullScreenImage() {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr || !XShmQueryExtension(display_)) {
            return;
        }
        const int screen = DefaultScreen(display_);
        root_ = RootWindow(display_, screen);
        width_ = static_cast<std::uint16_t>(DisplayWidth(display_, screen));
        height_ = static_cast<std::uint16_t>(DisplayHeight(display_, screen));
        image_ = XShmCreateImage(display_, DefaultVisual(display_, screen), 24, ZPixmap, nullptr,
                                 &segment_, width_, height_);
        if (image_ == nullptr) {
            return;
        }
        segment_.shmid =
            shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * height_,
                   IPC_CREAT | 0600);
        if (segment_.shmid < 0) {
            return;
        }
        void* address = shmat(segment_.shmid, nullptr, 0);
        shmctl(segment_.shmid, IPC_RMID, nullptr);  // gone with the last detach
        if (address == reinterpret_cast<void*>(-1)) {
            return;
        }
        segment_.shmaddr = image_->data = static_cast<char*>(address);
        segment_.readOnly = False;
        attached_ = XShmAttach(display_, &segment_) != False;
        XSync(display_, False);
    }
    FullScreenImage(const FullScreenImage&) = delete;
    FullScreenImage& operator=(const FullScreenImage&) = delete;
    ~FullScreenImage() {
        if (attached_) {
            XShmDetach(display_, &segment_);
            XSync(display_, False);
        }
        if (image_ != nullptr) {
            if (segment_.shmaddr != nullptr) {
                shmdt(segment_.shmaddr);
            }
            image_->data = nullptr;
            XDestroyImage(image_);
        }
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }

    bool Ready() const { return attached_; }
    bool Fetch() { return XShmGetImage(display_, root_, image_, 0, 0, AllPlanes) != False; }

    // The zone's pixels inside the screen's image; the part past the screen's edge is left out.
    halo::PixelBlock Zone(const halo::ZoneRect& rect) const {
        const std::uint16_t x = std::min(rect.X, width_);
        const std::uint16_t y = std::min(rect.Y, height_);
        const auto width = static_cast<std::uint16_t>(std::min<int>(rect.W, width_ - x));
        const auto height = static_cast<std::uint16_t>(std::min<int>(rect.H, height_ - y));
        const auto* rows = reinterpret_cast<const std::uint8_t*>(image_->data) +
                           static_cast<std::ptrdiff_t>(y) * image_->bytes_per_line + 4 * x;
        return {rows, image_->bytes_per_line, width, height, halo::PixelFormat::Bgrx32};
    }

  private:
    Display* display_ = nullptr;
    Window root_ = 0;
    XImage* image_ = nullptr;
    XShmSegmentInfo segment_{};
    std::uint16_t width_ = 0;
    std::uint16_t height_ = 0;
    bool attached_ = false;
};

void FullScreenShm(benchmark::State& state) {
    X11Rig& rig = Rig();
    const halo::bench::SampleLayout& layout = rig.Layout();
    FullScreenImage screen;
    if (!screen.Ready()) {
        state.SkipWithError("no shared-memory image of the whole screen");
        return;
    }
    FrameBuffer frame{};
    FrameBuffer expected{};
    rig.Tick(rig.Shared(), expected.data());
    for (auto _ : state) {
        screen.Fetch();
        frame[0] = kSyncByte;
        for (int slot = 1; slot <= static_cast<int>(halo::ZoneCount); ++slot) {
            if (layout.Samples(slot)) {
                halo::ReduceBlock(screen.Zone(layout.zones[slot - 1]), layout.adjustments,
                                  frame.data() + 3 * slot - 2);
            }
        }
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    // Zones wholly on the screen (the sample's are) read the same pixels both ways.
    if (std::memcmp(frame.data(), expected.data(), layout.frameLength) != 0) {
        state.SkipWithError("the full-screen copy gave another frame than the tick");
    }
    SetPixels(state);
}

int PaintOnly() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "halo_x11_bench: cannot open the display \"%s\"\n",
                     std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "");
        return 1;
    }
    PaintScreen(display);
    XCloseDisplay(display);
    return 0;
}

void Register() {
    const halovane::ScreenSize screen = Rig().Shared().Size();
    const std::string size =
        "/" + std::to_string(screen.width) + "/" + std::to_string(screen.height);
    const auto add = [&](const char* name, void (*function)(benchmark::State&)) {
        benchmark::RegisterBenchmark((name + size).c_str(), function)->UseRealTime();
    };
    add("X11Tick/Shm", TickShm);
    add("X11Tick/GetImage", TickGetImage);
    add("X11Capture/Shm", CaptureShm);
    add("X11FullScreen/Shm", FullScreenShm);
    add("ZonesReduce", ZonesReduce);
    add("ZonesMemcpy", ZonesMemcpy);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--paint") {
        return PaintOnly();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    try {
        if (PaintOnly() != 0) {
            return 1;
        }
        Register();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "halo_x11_bench: %s\n", error.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
