// screen_painter_x11: covers the whole screen of an X display with a black, borderless window
// that no window manager moves (override-redirect) and paints the rectangles given on the
// command line on it, so end-to-end tests know exactly what the capture reads.
//
//   screen_painter_x11 X,Y,W,H,RRGGBB [X,Y,W,H,RRGGBB ...]
//   screen_painter_x11 --moving SECONDS
//   screen_painter_x11 --scene still|middle|everywhere [FRAMES_PER_SECOND]
//
// Later rectangles paint over earlier ones; pixels outside the screen are dropped. The picture
// is the window's background pixmap, so the server repaints it by itself whenever it is
// exposed. Once the screen shows the picture exactly (read back from the root window, pixel by
// pixel), the program prints "ready" on standard output, then keeps the window until its
// standard input ends or brings the line "quit". Meanwhile the line "fill X Y W H RRGGBB"
// paints that rectangle over the picture (into the background, so it stays on exposure) and
// "filled" follows once the server has done it (a round trip later), as scene_painter_wayland
// does on its still scene; the latency benchmark changes a zone's colour this way.
//
// --moving paints a moving picture instead, for demonstrations: bands along the four edges
// (a fifth of the height at the top and bottom, a sixth of the width at the sides) in every hue
// of the colour wheel, turning once round the screen every SECONDS seconds, clockwise, on a
// dark grey middle. It is repainted 20 times a second; "ready" follows the first picture.
//
// --scene shows one of the benchmark's scenes (tools/scene_picture/scene_picture.h) at
// FRAMES_PER_SECOND (default 60): its pictures are put into pixmaps of the server once, and each
// frame is then one copy of the changing part from the next pixmap to the window, as a video
// player or a game hands the server a finished picture. The still scene is only the window's
// background. "ready" follows the first picture.
//
// The display is the one $DISPLAY names. Exit status: 0 at the end, 1 when the display cannot
// be used or the picture does not show within 10 seconds, 2 for a usage error.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/scene_picture/scene_picture.h"

namespace {

constexpr char kUsage[] =
    "usage: screen_painter_x11 X,Y,W,H,RRGGBB [X,Y,W,H,RRGGBB ...]\n"
    "       screen_painter_x11 --moving SECONDS\n"
    "       screen_painter_x11 --scene still|middle|everywhere [FRAMES_PER_SECOND]\n";
constexpr auto kShowTimeout = std::chrono::seconds(10);

struct Patch {
    long x, y, w, h;
    unsigned long rgb;
};

bool ParsePatch(const char* text, Patch& patch) {
    char end = 0;
    return std::sscanf(text, "%ld,%ld,%ld,%ld,%lx%c", &patch.x, &patch.y, &patch.w, &patch.h,
                       &patch.rgb, &end) == 5 &&
           patch.w >= 0 && patch.h >= 0 && patch.rgb <= 0xFFFFFF;
}

// The picture as 0xRRGGBB per pixel, rows top first.
std::vector<std::uint32_t> Compose(const std::vector<Patch>& patches, int width, int height) {
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(width) * height, 0);
    for (const Patch& patch : patches) {
        for (long row = patch.y; row < patch.y + patch.h; ++row) {
            for (long column = patch.x; column < patch.x + patch.w; ++column) {
                if (row >= 0 && column >= 0 && row < height && column < width) {
                    picture[static_cast<std::size_t>(row) * width + column] =
                        static_cast<std::uint32_t>(patch.rgb);
                }
            }
        }
    }
    return picture;
}

// The shift that moves an 8-bit channel to the top byte of `mask` (masks of 8 bits only).
int ShiftOf(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return mask == 0xFF ? shift : -1;
}

class Painter {
  public:
    Painter(Display* display, std::vector<Patch> patches)
        : display_(display), patches_(std::move(patches)) {}

    // Makes the window and its background; false (with a message) when the screen is not a
    // 24-bit TrueColor one.
    bool Create() {
        const int screen = DefaultScreen(display_);
        root_ = RootWindow(display_, screen);
        width_ = DisplayWidth(display_, screen);
        height_ = DisplayHeight(display_, screen);
        Visual* visual = DefaultVisual(display_, screen);
        redShift_ = ShiftOf(visual->red_mask);
        greenShift_ = ShiftOf(visual->green_mask);
        blueShift_ = ShiftOf(visual->blue_mask);
        if (visual->c_class != TrueColor || redShift_ < 0 || greenShift_ < 0 || blueShift_ < 0) {
            std::fputs("screen_painter_x11: the screen is not 24-bit TrueColor\n", stderr);
            return false;
        }
        picture_ = Compose(patches_, width_, height_);

        const int depth = DefaultDepth(display_, screen);
        Pixmap background =
            XCreatePixmap(display_, root_, static_cast<unsigned>(width_),
                          static_cast<unsigned>(height_), static_cast<unsigned>(depth));
        GC gc = XCreateGC(display_, background, 0, nullptr);
        XSetForeground(display_, gc, Pixel(0));
        XFillRectangle(display_, background, gc, 0, 0, static_cast<unsigned>(width_),
                       static_cast<unsigned>(height_));
        for (const Patch& patch : patches_) {
            // Clipped here: the protocol carries 16-bit coordinates.
            const long left = std::max(patch.x, 0L);
            const long top = std::max(patch.y, 0L);
            const long right = std::min(patch.x + patch.w, static_cast<long>(width_));
            const long bottom = std::min(patch.y + patch.h, static_cast<long>(height_));
            if (left >= right || top >= bottom) {
                continue;
            }
            XSetForeground(display_, gc, Pixel(static_cast<std::uint32_t>(patch.rgb)));
            XFillRectangle(display_, background, gc, static_cast<int>(left), static_cast<int>(top),
                           static_cast<unsigned>(right - left),
                           static_cast<unsigned>(bottom - top));
        }
        XFreeGC(display_, gc);

        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixmap = background;
        attributes.event_mask = StructureNotifyMask;
        window_ = XCreateWindow(display_, root_, 0, 0, static_cast<unsigned>(width_),
                                static_cast<unsigned>(height_), 0, depth, InputOutput, visual,
                                CWOverrideRedirect | CWBackPixmap | CWEventMask, &attributes);
        // Kept for the "fill" lines; freed with the window's connection.
        background_ = background;
        XStoreName(display_, window_, "screen painter");
        XClassHint hint{};
        std::string name = "screen_painter_x11";
        hint.res_name = name.data();
        hint.res_class = name.data();
        XSetClassHint(display_, window_, &hint);
        XMapRaised(display_, window_);
        XSync(display_, False);
        return true;
    }

    // Waits (bounded) until the root window shows the picture exactly.
    bool WaitUntilShown() {
        const auto deadline = std::chrono::steady_clock::now() + kShowTimeout;
        for (;;) {
            DrainEvents();
            if (Shown()) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            XClearWindow(display_, window_);
            XSync(display_, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    void DrainEvents() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }

    // Does a "fill X Y W H RRGGBB" line: the rectangle painted into the window's background
    // and the window cleared there, so the server shows it; the answer once the server has
    // done both.
    const char* Fill(const std::string& line) {
        int x = 0, y = 0, width = 0, height = 0, end = 0;
        unsigned rgb = 0;
        if (std::sscanf(line.c_str(), "fill %d %d %d %d %6x%n", &x, &y, &width, &height, &rgb,
                        &end) != 5 ||
            static_cast<std::size_t>(end) != line.size() || width <= 0 || height <= 0) {
            return "error: fill X Y W H RRGGBB";
        }
        const int left = std::clamp(x, 0, width_);
        const int top = std::clamp(y, 0, height_);
        const int right = std::clamp(x + width, 0, width_);
        const int bottom = std::clamp(y + height, 0, height_);
        if (left < right && top < bottom) {
            GC gc = XCreateGC(display_, background_, 0, nullptr);
            XSetForeground(display_, gc, Pixel(rgb));
            XFillRectangle(display_, background_, gc, left, top,
                           static_cast<unsigned>(right - left),
                           static_cast<unsigned>(bottom - top));
            XFreeGC(display_, gc);
            XClearArea(display_, window_, left, top, static_cast<unsigned>(right - left),
                       static_cast<unsigned>(bottom - top), False);
        }
        XSync(display_, False);
        return "filled";
    }

  private:
    unsigned long Pixel(std::uint32_t rgb) const {
        return (static_cast<unsigned long>((rgb >> 16) & 0xFF) << redShift_) |
               (static_cast<unsigned long>((rgb >> 8) & 0xFF) << greenShift_) |
               (static_cast<unsigned long>(rgb & 0xFF) << blueShift_);
    }

    bool Shown() {
        XImage* image = XGetImage(display_, root_, 0, 0, static_cast<unsigned>(width_),
                                  static_cast<unsigned>(height_), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return false;
        }
        bool same = true;
        for (int y = 0; y < height_ && same; ++y) {
            for (int x = 0; x < width_; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                const std::uint32_t rgb = static_cast<std::uint32_t>(
                    ((pixel >> redShift_) & 0xFF) << 16 | ((pixel >> greenShift_) & 0xFF) << 8 |
                    ((pixel >> blueShift_) & 0xFF));
                if (rgb != picture_[static_cast<std::size_t>(y) * width_ + x]) {
                    same = false;
                    break;
                }
            }
        }
        XDestroyImage(image);
        return same;
    }

    Display* display_;
    std::vector<Patch> patches_;
    std::vector<std::uint32_t> picture_;
    Window root_ = 0;
    Window window_ = 0;
    Pixmap background_ = 0;
    int width_ = 0;
    int height_ = 0;
    int redShift_ = -1;
    int greenShift_ = -1;
    int blueShift_ = -1;
};

using halo::scene::HueColour;

// The moving picture of --moving: hue bands round the edges, turning with time.
class MovingPainter {
  public:
    MovingPainter(Display* display, double period) : display_(display), period_(period) {}

    bool Create() {
        const int screen = DefaultScreen(display_);
        const Window root = RootWindow(display_, screen);
        width_ = DisplayWidth(display_, screen);
        height_ = DisplayHeight(display_, screen);
        Visual* visual = DefaultVisual(display_, screen);
        redShift_ = ShiftOf(visual->red_mask);
        greenShift_ = ShiftOf(visual->green_mask);
        blueShift_ = ShiftOf(visual->blue_mask);
        if (visual->c_class != TrueColor || redShift_ < 0 || greenShift_ < 0 || blueShift_ < 0) {
            std::fputs("screen_painter_x11: the screen is not 24-bit TrueColor\n", stderr);
            return false;
        }
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = Pixel(kMiddle);
        attributes.event_mask = StructureNotifyMask | ExposureMask;
        window_ = XCreateWindow(display_, root, 0, 0, static_cast<unsigned>(width_),
                                static_cast<unsigned>(height_), 0, DefaultDepth(display_, screen),
                                InputOutput, visual, CWOverrideRedirect | CWBackPixel | CWEventMask,
                                &attributes);
        XStoreName(display_, window_, "screen painter");
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        // Shown below every other window, so that the programs run on it stay visible.
        XMapWindow(display_, window_);
        XLowerWindow(display_, window_);
        start_ = std::chrono::steady_clock::now();
        Paint();
        XSync(display_, False);
        return true;
    }

    ~MovingPainter() {
        if (gc_ != nullptr) {
            XFreeGC(display_, gc_);
        }
    }
    MovingPainter(const MovingPainter&) = delete;
    MovingPainter& operator=(const MovingPainter&) = delete;

    // Paints the picture of this moment.
    void Paint() {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
        const double turn = elapsed.count() / period_;
        const int band = height_ / 5;
        const int side = width_ / 6;
        const double perimeter = 2.0 * (width_ + height_);
        // Each edge in pieces; a piece's hue is that of its middle's place round the screen,
        // counted clockwise from the top left corner.
        struct Stretch {
            double start, length;  // along the perimeter, in pixels
            int pieces;
        };
        const Stretch top{0.0, static_cast<double>(width_), kPiecesAcross};
        const Stretch right{static_cast<double>(width_), static_cast<double>(height_), kPiecesDown};
        const Stretch bottom{static_cast<double>(width_ + height_), static_cast<double>(width_),
                             kPiecesAcross};
        const Stretch left{2.0 * width_ + height_, static_cast<double>(height_), kPiecesDown};
        auto hueAt = [&](const Stretch& stretch, int piece) {
            return (stretch.start + stretch.length * (piece + 0.5) / stretch.pieces) / perimeter -
                   turn;
        };
        for (int piece = 0; piece < kPiecesAcross; ++piece) {
            const int x0 = width_ * piece / kPiecesAcross;
            const int x1 = width_ * (piece + 1) / kPiecesAcross;
            Fill(x0, 0, x1 - x0, band, HueColour(hueAt(top, piece)));
            // The bottom edge runs from right to left.
            const int bx0 = width_ - x1;
            Fill(bx0, height_ - band, x1 - x0, band, HueColour(hueAt(bottom, piece)));
        }
        for (int piece = 0; piece < kPiecesDown; ++piece) {
            const int y0 = band + (height_ - 2 * band) * piece / kPiecesDown;
            const int y1 = band + (height_ - 2 * band) * (piece + 1) / kPiecesDown;
            Fill(width_ - side, y0, side, y1 - y0, HueColour(hueAt(right, piece)));
            // The left edge runs from bottom to top.
            const int ly0 = height_ - y1;
            Fill(0, ly0, side, y1 - y0, HueColour(hueAt(left, piece)));
        }
        Fill(side, band, width_ - 2 * side, height_ - 2 * band, kMiddle);
        XFlush(display_);
    }

    void DrainEvents() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }

  private:
    static constexpr std::uint32_t kMiddle = 0x303030;
    static constexpr int kPiecesAcross = 24;
    static constexpr int kPiecesDown = 12;

    unsigned long Pixel(std::uint32_t rgb) const {
        return (static_cast<unsigned long>((rgb >> 16) & 0xFF) << redShift_) |
               (static_cast<unsigned long>((rgb >> 8) & 0xFF) << greenShift_) |
               (static_cast<unsigned long>(rgb & 0xFF) << blueShift_);
    }

    void Fill(int x, int y, int w, int h, std::uint32_t rgb) {
        if (w <= 0 || h <= 0) {
            return;
        }
        XSetForeground(display_, gc_, Pixel(rgb));
        XFillRectangle(display_, window_, gc_, x, y, static_cast<unsigned>(w),
                       static_cast<unsigned>(h));
    }

    Display* display_;
    double period_;
    Window window_ = 0;
    GC gc_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int redShift_ = -1;
    int greenShift_ = -1;
    int blueShift_ = -1;
    std::chrono::steady_clock::time_point start_{};
};

// The benchmark's scenes (--scene): kSceneFrames pictures in pixmaps of the server, shown in
// turn by copying their changing part to the window, one every 1 / FRAMES_PER_SECOND seconds.
class ScenePainter {
  public:
    ScenePainter(Display* display, halo::scene::Scene scene, double framesPerSecond)
        : display_(display),
          scene_(scene),
          interval_(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
              std::chrono::duration<double>(1.0 / framesPerSecond))) {}
    ~ScenePainter() {
        for (Pixmap pixmap : pixmaps_) {
            XFreePixmap(display_, pixmap);
        }
        if (gc_ != nullptr) {
            XFreeGC(display_, gc_);
        }
    }
    ScenePainter(const ScenePainter&) = delete;
    ScenePainter& operator=(const ScenePainter&) = delete;

    bool Create() {
        const int screen = DefaultScreen(display_);
        const Window root = RootWindow(display_, screen);
        const int width = DisplayWidth(display_, screen);
        const int height = DisplayHeight(display_, screen);
        const int depth = DefaultDepth(display_, screen);
        Visual* visual = DefaultVisual(display_, screen);
        const int redShift = ShiftOf(visual->red_mask);
        const int greenShift = ShiftOf(visual->green_mask);
        const int blueShift = ShiftOf(visual->blue_mask);
        if (visual->c_class != TrueColor || redShift < 0 || greenShift < 0 || blueShift < 0) {
            std::fputs("screen_painter_x11: the screen is not 24-bit TrueColor\n", stderr);
            return false;
        }
        auto pixel = [&](std::uint32_t rgb) {
            return ((rgb >> 16) & 0xFF) << redShift | ((rgb >> 8) & 0xFF) << greenShift |
                   (rgb & 0xFF) << blueShift;
        };
        changing_ = halo::scene::ChangingRect(scene_, width, height);
        if (!MakePixmaps(root, visual, depth, width, height, pixel)) {
            return false;
        }
        MakeWindow(root, visual, depth, width, height);
        next_ = std::chrono::steady_clock::now() + interval_;
        return true;
    }

    // Shows the next picture when its time has come; the milliseconds until the one after it
    // (-1: nothing ever changes).
    int PaintWhenDue() {
        if (changing_.width == 0) {
            return -1;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= next_) {
            frame_ = (frame_ + 1) % static_cast<int>(pixmaps_.size());
            XCopyArea(display_, pixmaps_[static_cast<std::size_t>(frame_)], window_, gc_,
                      changing_.x, changing_.y, static_cast<unsigned>(changing_.width),
                      static_cast<unsigned>(changing_.height), changing_.x, changing_.y);
            // A round trip per frame: a server that falls behind slows the painter down
            // instead of piling requests up.
            XSync(display_, False);
            next_ += interval_;
            if (next_ < now) {
                next_ = now + interval_;  // frames that could not be shown in time are dropped
            }
        }
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(next_ - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
    }

    void DrainEvents() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }

  private:
    // Paints the scene's pictures into pixmaps of the server, once; false with a message when
    // the screen does not keep 32-bit pixels.
    template <typename PixelOf>
    bool MakePixmaps(Window root, Visual* visual, int depth, int width, int height, PixelOf pixel) {
        const std::size_t stride = 4 * static_cast<std::size_t>(width);
        std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(height));
        // The image only lends its description to XPutImage: the pixels stay in `pixels`.
        XImage* image =
            XCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                         reinterpret_cast<char*>(pixels.data()), static_cast<unsigned>(width),
                         static_cast<unsigned>(height), 32, static_cast<int>(stride));
        if (image == nullptr || image->bits_per_pixel != 32) {
            std::fputs("screen_painter_x11: the screen does not keep 32-bit pixels\n", stderr);
            if (image != nullptr) {
                image->data = nullptr;
                XDestroyImage(image);
            }
            return false;
        }
        const int pictures = scene_ == halo::scene::Scene::Still ? 1 : halo::scene::kSceneFrames;
        GC gc = XCreateGC(display_, root, 0, nullptr);
        for (int frame = 0; frame < pictures; ++frame) {
            halo::scene::PaintSceneFrame(scene_, frame, width, height, pixels.data(), stride,
                                         pixel);
            Pixmap pixmap =
                XCreatePixmap(display_, root, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), static_cast<unsigned>(depth));
            XPutImage(display_, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
            pixmaps_.push_back(pixmap);
        }
        XFreeGC(display_, gc);
        image->data = nullptr;
        XDestroyImage(image);
        return true;
    }

    // Maps the override-redirect window over the whole screen, the first picture its
    // background.
    void MakeWindow(Window root, Visual* visual, int depth, int width, int height) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixmap = pixmaps_.front();
        attributes.event_mask = StructureNotifyMask;
        window_ = XCreateWindow(display_, root, 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, depth, InputOutput, visual,
                                CWOverrideRedirect | CWBackPixmap | CWEventMask, &attributes);
        XStoreName(display_, window_, "scene painter");
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        XMapRaised(display_, window_);
        XSync(display_, False);
    }

    Display* display_;
    halo::scene::Scene scene_;
    std::chrono::steady_clock::duration interval_;
    std::vector<Pixmap> pixmaps_;
    halo::scene::Rect changing_{};
    Window window_ = 0;
    GC gc_ = nullptr;
    int frame_ = 0;
    std::chrono::steady_clock::time_point next_{};
};

// Reads what standard input brings and does each whole line (a painter that can fill answers
// "fill" lines); false once it ends or brings the line "quit".
template <typename AnyPainter>
bool TakeLines(AnyPainter& painter, std::string& line) {
    char buffer[256];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
        return false;
    }
    for (ssize_t i = 0; i < got; ++i) {
        if (buffer[i] != '\n') {
            line += buffer[i];
            continue;
        }
        if (line == "quit") {
            return false;
        }
        if constexpr (requires { painter.Fill(line); }) {
            if (line.rfind("fill ", 0) == 0) {
                std::printf("%s\n", painter.Fill(line));
                std::fflush(stdout);
            }
        }
        line.clear();
    }
    return true;
}

// Waits until standard input ends or brings the line "quit", taking the X connection's events
// meanwhile so that the server never waits for this client. A moving picture is repainted every
// kMovingIntervalMs; a scene shows its pictures at their own pace.
constexpr int kMovingIntervalMs = 50;

template <typename AnyPainter>
void WaitForEnd(Display* display, AnyPainter& painter) {
    constexpr bool moving = requires {
        painter.Paint();
    };
    constexpr bool paced = requires {
        painter.PaintWhenDue();
    };
    std::string line;
    int timeout = moving ? kMovingIntervalMs : -1;
    if constexpr (paced) {
        timeout = painter.PaintWhenDue();
    }
    for (;;) {
        pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
        const int ready = poll(waits, 2, timeout);
        if constexpr (moving) {
            painter.Paint();
        }
        if constexpr (paced) {
            timeout = painter.PaintWhenDue();
        }
        if (ready <= 0) {
            continue;
        }
        if ((waits[1].revents & (POLLHUP | POLLERR)) != 0) {
            return;  // the server has gone
        }
        if ((waits[1].revents & POLLIN) != 0) {
            painter.DrainEvents();
        }
        if ((waits[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        if (!TakeLines(painter, line)) {
            return;
        }
    }
}

// Opens the display, makes a painter of that kind with `arguments` after the display, says
// "ready" once its window is up and paints until the end; the exit status.
template <typename AnyPainter, typename... Arguments>
int RunPainter(const Arguments&... arguments) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("screen_painter_x11: cannot open the display\n", stderr);
        return 1;
    }
    int status = 1;
    {
        AnyPainter painter(display, arguments...);
        if (painter.Create()) {
            std::printf("ready\n");
            std::fflush(stdout);
            WaitForEnd(display, painter);
            status = 0;
        }
    }
    XCloseDisplay(display);
    return status;
}

// --moving SECONDS.
int RunMoving(int argc, char** argv) {
    char* end = nullptr;
    const double period = argc == 3 ? std::strtod(argv[2], &end) : 0.0;
    if (argc != 3 || end == argv[2] || *end != '\0' || !(period >= 0.1 && period <= 3600.0)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return RunPainter<MovingPainter>(period);
}

// --scene still|middle|everywhere [FRAMES_PER_SECOND].
int RunScene(int argc, char** argv) {
    halo::scene::Scene scene{};
    char* end = nullptr;
    const double framesPerSecond = argc == 4 ? std::strtod(argv[3], &end) : 60.0;
    if (argc < 3 || argc > 4 || !halo::scene::ParseScene(argv[2], scene) ||
        (argc == 4 && (end == argv[3] || *end != '\0')) ||
        !(framesPerSecond >= 1.0 && framesPerSecond <= 1000.0)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return RunPainter<ScenePainter>(scene, framesPerSecond);
}

// X,Y,W,H,RRGGBB ...: waits until the screen shows the picture before "ready".
int RunPatches(int argc, char** argv) {
    std::vector<Patch> patches;
    for (int i = 1; i < argc; ++i) {
        Patch patch{};
        if (!ParsePatch(argv[i], patch)) {
            std::fprintf(stderr, "bad rectangle: %s\n%s", argv[i], kUsage);
            return 2;
        }
        patches.push_back(patch);
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("screen_painter_x11: cannot open the display\n", stderr);
        return 1;
    }
    Painter painter(display, std::move(patches));
    if (!painter.Create()) {
        XCloseDisplay(display);
        return 1;
    }
    if (!painter.WaitUntilShown()) {
        std::fputs("screen_painter_x11: the screen does not show the picture\n", stderr);
        XCloseDisplay(display);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    WaitForEnd(display, painter);
    XCloseDisplay(display);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (std::string(argv[1]) == "--moving") {
        return RunMoving(argc, argv);
    }
    if (std::string(argv[1]) == "--scene") {
        return RunScene(argc, argv);
    }
    return RunPatches(argc, argv);
}
