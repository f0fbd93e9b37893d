// scene_painter_wayland: shows one of the benchmark's screen scenes
// (tools/scene_picture/scene_picture.h) fullscreen on a Wayland compositor, for
// scripts/bench-linux on headless sway.
//
//   scene_painter_wayland still|middle|everywhere [FRAMES_PER_SECOND]
//
// An xdg-shell toplevel asks to be fullscreen; once the compositor gives it its size (or, when
// it leaves the size to the client until the window shows, the output's), the
// scene's pictures are painted once into wl_shm buffers of one shared-memory pool, and each frame
// is then one commit of the next buffer with only the changing part marked as damaged, at
// FRAMES_PER_SECOND (default 60). The still scene is committed once. "ready" on standard output
// follows the first picture; the program ends when its standard input ends or brings the line
// "quit". The compositor is the one $WAYLAND_DISPLAY names.
//
// On the still scene, the line "fill X Y W H RRGGBB" on standard input paints the rectangle at
// (X, Y) of W x H pixels (clipped to the window) in that colour over the picture shown and
// commits it with only that rectangle damaged; "filled" on standard output follows once the
// compositor has the commit ("error: ..." when the line cannot be done). The Wayland screen
// capture tests change exact rectangles of the screen this way.
//
// Exit status: 0 at the end, 1 when the compositor cannot be used, 2 for a usage error.

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/scene_picture/scene_picture.h"
#include "xdg-shell-client-protocol.h"

namespace {

constexpr char kUsage[] =
    "usage: scene_painter_wayland still|middle|everywhere [FRAMES_PER_SECOND]\n";

struct Painter {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_output* output = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* shellSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    std::vector<wl_buffer*> buffers;
    // Whether the compositor holds buffers[i] (attached, not yet released).
    std::vector<bool> held;
    void* pool = MAP_FAILED;
    std::size_t poolBytes = 0;
    int width = 0;
    int height = 0;
    int outputWidth = 0;
    int outputHeight = 0;
    bool configured = false;
    bool showing = false;  // the first picture was committed
    bool closed = false;

    ~Painter() {
        for (wl_buffer* buffer : buffers) {
            wl_buffer_destroy(buffer);
        }
        if (toplevel != nullptr) {
            xdg_toplevel_destroy(toplevel);
        }
        if (shellSurface != nullptr) {
            xdg_surface_destroy(shellSurface);
        }
        if (surface != nullptr) {
            wl_surface_destroy(surface);
        }
        if (pool != MAP_FAILED) {
            munmap(pool, poolBytes);
        }
        if (wmBase != nullptr) {
            xdg_wm_base_destroy(wmBase);
        }
        if (output != nullptr) {
            wl_output_destroy(output);
        }
        if (shm != nullptr) {
            wl_shm_destroy(shm);
        }
        if (compositor != nullptr) {
            wl_compositor_destroy(compositor);
        }
        if (display != nullptr) {
            wl_display_disconnect(display);
        }
    }
};

void OnGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                std::int32_t, const char*, const char*, std::int32_t) {}

void OnMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
            std::int32_t) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        auto* painter = static_cast<Painter*>(data);
        painter->outputWidth = width;
        painter->outputHeight = height;
    }
}

void OnOutputDone(void*, wl_output*) {}

void OnScale(void*, wl_output*, std::int32_t) {}

// Bound at version 2: the name and description events (version 4) never come.
void OnText(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {OnGeometry, OnMode, OnOutputDone,
                                            OnScale,    OnText, OnText};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    auto* painter = static_cast<Painter*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4) {
        painter->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        painter->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        painter->wmBase =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 2 &&
               painter->output == nullptr) {
        painter->output =
            static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
        wl_output_add_listener(painter->output, &kOutputListener, painter);
    }
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnPing(void*, xdg_wm_base* wmBase, std::uint32_t serial) {
    xdg_wm_base_pong(wmBase, serial);
}

const xdg_wm_base_listener kWmBaseListener = {OnPing};

void OnSurfaceConfigure(void* data, xdg_surface* shellSurface, std::uint32_t serial) {
    auto* painter = static_cast<Painter*>(data);
    xdg_surface_ack_configure(shellSurface, serial);
    painter->configured = true;
    // Once the window shows a picture, a commit tells the compositor that the configuration is
    // in place: sway otherwise waits for one, and redraws the whole output when it gives up.
    if (painter->showing) {
        wl_surface_commit(painter->surface);
    }
}

const xdg_surface_listener kSurfaceListener = {OnSurfaceConfigure};

void OnToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                         wl_array*) {
    auto* painter = static_cast<Painter*>(data);
    // Only the first size counts: the pictures are painted once, for it.
    if (painter->width == 0 && width > 0 && height > 0) {
        painter->width = width;
        painter->height = height;
    }
}

void OnClose(void* data, xdg_toplevel*) {
    static_cast<Painter*>(data)->closed = true;
}

void OnConfigureBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}

void OnCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnClose, OnConfigureBounds,
                                                 OnCapabilities};

void OnRelease(void* data, wl_buffer* buffer) {
    auto* painter = static_cast<Painter*>(data);
    for (std::size_t i = 0; i < painter->buffers.size(); ++i) {
        if (painter->buffers[i] == buffer) {
            painter->held[i] = false;
        }
    }
}

const wl_buffer_listener kBufferListener = {OnRelease};

// Attaches buffers[index], marks the rectangle as damaged and commits.
void CommitBuffer(Painter& painter, std::size_t index, const halo::scene::Rect& damaged) {
    wl_surface_attach(painter.surface, painter.buffers[index], 0, 0);
    painter.held[index] = true;
    wl_surface_damage_buffer(painter.surface, damaged.x, damaged.y, damaged.width, damaged.height);
    wl_surface_commit(painter.surface);
}

// Makes the pool and one buffer per picture, painted; false with a message when it fails. The
// still scene has two of the same picture: the second takes the next fill while the compositor
// may still read the first.
bool MakeBuffers(Painter& painter, halo::scene::Scene scene) {
    const int pictures = scene == halo::scene::Scene::Still ? 2 : halo::scene::kSceneFrames;
    const std::size_t stride = 4 * static_cast<std::size_t>(painter.width);
    const std::size_t pictureBytes = stride * static_cast<std::size_t>(painter.height);
    painter.poolBytes = pictureBytes * static_cast<std::size_t>(pictures);
    const int fd = memfd_create("scene-painter", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(painter.poolBytes)) != 0) {
        std::perror("scene_painter_wayland: shared memory");
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    painter.pool = mmap(nullptr, painter.poolBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (painter.pool == MAP_FAILED) {
        std::perror("scene_painter_wayland: mmap");
        close(fd);
        return false;
    }
    wl_shm_pool* pool =
        wl_shm_create_pool(painter.shm, fd, static_cast<std::int32_t>(painter.poolBytes));
    close(fd);
    for (int frame = 0; frame < pictures; ++frame) {
        const std::size_t offset = pictureBytes * static_cast<std::size_t>(frame);
        halo::scene::PaintSceneFrame(scene, frame, painter.width, painter.height,
                                     static_cast<std::uint8_t*>(painter.pool) + offset, stride,
                                     halo::scene::Xrgb8888);
        painter.buffers.push_back(wl_shm_pool_create_buffer(
            pool, static_cast<std::int32_t>(offset), painter.width, painter.height,
            static_cast<std::int32_t>(stride), WL_SHM_FORMAT_XRGB8888));
        painter.held.push_back(false);
        wl_buffer_add_listener(painter.buffers.back(), &kBufferListener, &painter);
    }
    wl_shm_pool_destroy(pool);
    return true;
}

// Where the pictures stand: the part that changes, how often the next one is due, and when.
struct Pacing {
    halo::scene::Rect changing;
    std::chrono::steady_clock::duration interval;
    std::chrono::steady_clock::time_point next;
    std::size_t frame = 0;
};

// Does a "fill X Y W H RRGGBB" line on the still scene: the picture shown, copied into the other
// buffer once the compositor has let go of it, with the rectangle painted over, committed with
// only the rectangle damaged. The answer for standard output.
const char* Fill(Painter& painter, Pacing& pacing, const std::string& line) {
    int x = 0, y = 0, width = 0, height = 0, end = 0;
    unsigned rgb = 0;
    if (std::sscanf(line.c_str(), "fill %d %d %d %d %6x%n", &x, &y, &width, &height, &rgb, &end) !=
            5 ||
        static_cast<std::size_t>(end) != line.size() || width <= 0 || height <= 0) {
        return "error: fill X Y W H RRGGBB";
    }
    if (pacing.changing.width > 0) {
        return "error: fill works on the still scene only";
    }
    const std::size_t shown = pacing.frame;
    const std::size_t next = 1 - shown;
    while (painter.held[next]) {
        if (wl_display_dispatch(painter.display) < 0) {
            return "error: the compositor went away";
        }
    }
    const std::size_t stride = 4 * static_cast<std::size_t>(painter.width);
    const std::size_t pictureBytes = stride * static_cast<std::size_t>(painter.height);
    auto* pixels = static_cast<std::uint8_t*>(painter.pool);
    std::memcpy(pixels + next * pictureBytes, pixels + shown * pictureBytes, pictureBytes);
    const int x0 = std::clamp(x, 0, painter.width);
    const int x1 = std::clamp(x + width, 0, painter.width);
    for (int row = std::clamp(y, 0, painter.height);
         row < std::clamp(y + height, 0, painter.height); ++row) {
        auto* words = reinterpret_cast<std::uint32_t*>(pixels + next * pictureBytes +
                                                       static_cast<std::size_t>(row) * stride);
        std::fill(words + x0, words + x1, halo::scene::Xrgb8888(rgb));
    }
    CommitBuffer(painter, next, {x, y, width, height});
    pacing.frame = next;
    return wl_display_roundtrip(painter.display) < 0 ? "error: the compositor went away" : "filled";
}

// Does a "picture PATH" line on the still scene: the file's width x height XRGB8888 pixels
// (little-endian 32-bit words, rows top first) shown whole in the buffer the compositor does not
// hold. The answer for standard output.
const char* ShowPicture(Painter& painter, Pacing& pacing, const std::string& line) {
    if (pacing.changing.width > 0) {
        return "error: picture works on the still scene only";
    }
    const std::size_t next = 1 - pacing.frame;
    while (painter.held[next]) {
        if (wl_display_dispatch(painter.display) < 0) {
            return "error: the compositor went away";
        }
    }
    const std::size_t pictureBytes =
        4 * static_cast<std::size_t>(painter.width) * static_cast<std::size_t>(painter.height);
    std::FILE* file = std::fopen(line.substr(8).c_str(), "rb");
    if (file == nullptr) {
        return "error: cannot open the picture";
    }
    auto* pixels = static_cast<std::uint8_t*>(painter.pool) + next * pictureBytes;
    const std::size_t read = std::fread(pixels, 1, pictureBytes, file);
    std::fclose(file);
    if (read != pictureBytes) {
        return "error: the picture is not the window's size";
    }
    CommitBuffer(painter, next, {0, 0, painter.width, painter.height});
    pacing.frame = next;
    return wl_display_roundtrip(painter.display) < 0 ? "error: the compositor went away" : "shown";
}

// Reads what standard input brings and does each whole line; false once it ends or brings the
// line "quit".
bool KeepGoing(Painter& painter, Pacing& pacing, std::string& line) {
    char text[256];
    const ssize_t got = read(STDIN_FILENO, text, sizeof text);
    if (got <= 0) {
        return false;
    }
    for (ssize_t i = 0; i < got; ++i) {
        if (text[i] != '\n') {
            line += text[i];
            continue;
        }
        if (line == "quit") {
            return false;
        }
        if (line.rfind("fill ", 0) == 0) {
            std::printf("%s\n", Fill(painter, pacing, line));
            std::fflush(stdout);
        } else if (line.rfind("picture ", 0) == 0) {
            std::printf("%s\n", ShowPicture(painter, pacing, line));
            std::fflush(stdout);
        }
        line.clear();
    }
    return true;
}

// Reads the scene and the frame rate from the command line; false on a usage error.
bool ParseArguments(int argc, char** argv, halo::scene::Scene& scene, double& framesPerSecond) {
    char* end = nullptr;
    framesPerSecond = argc == 3 ? std::strtod(argv[2], &end) : 60.0;
    return argc >= 2 && argc <= 3 && halo::scene::ParseScene(argv[1], scene) &&
           !(argc == 3 && (end == argv[2] || *end != '\0')) && framesPerSecond >= 1.0 &&
           framesPerSecond <= 1000.0;
}

// Connects to the compositor and binds the globals the window needs; false with a message when
// it cannot.
bool Connect(Painter& painter) {
    painter.display = wl_display_connect(nullptr);
    if (painter.display == nullptr) {
        std::fputs("scene_painter_wayland: cannot connect to the compositor\n", stderr);
        return false;
    }
    wl_registry* registry = wl_display_get_registry(painter.display);
    wl_registry_add_listener(registry, &kRegistryListener, &painter);
    wl_display_roundtrip(painter.display);
    wl_registry_destroy(registry);
    if (painter.compositor == nullptr || painter.shm == nullptr || painter.wmBase == nullptr) {
        std::fputs(
            "scene_painter_wayland: the compositor offers no wl_compositor 4, wl_shm or "
            "xdg_wm_base\n",
            stderr);
        return false;
    }
    return true;
}

// Asks for a fullscreen toplevel and takes the size the compositor gives it; false with a
// message when it gives none.
bool OpenWindow(Painter& painter) {
    xdg_wm_base_add_listener(painter.wmBase, &kWmBaseListener, &painter);
    painter.surface = wl_compositor_create_surface(painter.compositor);
    painter.shellSurface = xdg_wm_base_get_xdg_surface(painter.wmBase, painter.surface);
    xdg_surface_add_listener(painter.shellSurface, &kSurfaceListener, &painter);
    painter.toplevel = xdg_surface_get_toplevel(painter.shellSurface);
    xdg_toplevel_add_listener(painter.toplevel, &kToplevelListener, &painter);
    xdg_toplevel_set_title(painter.toplevel, "scene painter");
    xdg_toplevel_set_fullscreen(painter.toplevel, nullptr);
    wl_surface_commit(painter.surface);
    // The output's mode comes with the first round trip after binding it.
    wl_display_roundtrip(painter.display);
    wl_display_roundtrip(painter.display);
    // A compositor may leave the size to the client until the window is mapped (sway makes it
    // fullscreen then): the output's size is the one it will get.
    if (painter.configured && painter.width == 0) {
        painter.width = painter.outputWidth;
        painter.height = painter.outputHeight;
    }
    if (!painter.configured || painter.width <= 0 || painter.height <= 0) {
        std::fputs("scene_painter_wayland: the compositor gave the window no size\n", stderr);
        return false;
    }
    return true;
}

// Commits the first picture whole and waits until the compositor has it; false with a message
// when the compositor went away.
bool ShowFirstPicture(Painter& painter) {
    CommitBuffer(painter, 0, {0, 0, painter.width, painter.height});
    painter.showing = true;
    if (wl_display_roundtrip(painter.display) < 0) {
        std::fputs("scene_painter_wayland: the compositor went away\n", stderr);
        return false;
    }
    return true;
}

// Commits the next picture, with only the changing part damaged, once it is due; the
// milliseconds to wait for the one after it (-1: the scene never changes).
int CommitWhenDue(Painter& painter, Pacing& pacing) {
    const halo::scene::Rect& changing = pacing.changing;
    if (changing.width <= 0) {
        return -1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= pacing.next) {
        pacing.frame = (pacing.frame + 1) % painter.buffers.size();
        CommitBuffer(painter, pacing.frame, changing);
        pacing.next = std::max(pacing.next + pacing.interval, now + pacing.interval / 2);
    }
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(
        std::chrono::ceil<std::chrono::milliseconds>(pacing.next - now).count(), 0));
}

enum class Next { Go, Quit, Lost };

// Waits up to `timeout` milliseconds (-1: without end) for the compositor or standard input and
// takes what either brought.
Next TakeEvents(Painter& painter, Pacing& pacing, int timeout, std::string& line) {
    while (wl_display_prepare_read(painter.display) != 0) {
        wl_display_dispatch_pending(painter.display);
    }
    wl_display_flush(painter.display);
    pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {wl_display_get_fd(painter.display), POLLIN, 0}};
    const int ready = poll(waits, 2, timeout);
    if (ready > 0 && (waits[1].revents & POLLIN) != 0) {
        if (wl_display_read_events(painter.display) != 0) {
            return Next::Lost;  // the compositor went away
        }
    } else {
        wl_display_cancel_read(painter.display);
    }
    if (wl_display_dispatch_pending(painter.display) < 0 ||
        (ready > 0 && (waits[1].revents & (POLLHUP | POLLERR)) != 0)) {
        return Next::Lost;
    }
    if (ready > 0 && (waits[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
        !KeepGoing(painter, pacing, line)) {
        return Next::Quit;
    }
    return Next::Go;
}

// Shows the scene's pictures in turn until standard input ends or says "quit" (0), or the
// compositor goes away (1).
int RunUntilQuit(Painter& painter, halo::scene::Scene scene, double framesPerSecond) {
    Pacing pacing{halo::scene::ChangingRect(scene, painter.width, painter.height),
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(1.0 / framesPerSecond)),
                  {},
                  0};
    pacing.next = std::chrono::steady_clock::now() + pacing.interval;
    std::string line;
    while (!painter.closed) {
        const int timeout = CommitWhenDue(painter, pacing);
        const Next next = TakeEvents(painter, pacing, timeout, line);
        if (next == Next::Lost) {
            return 1;
        }
        if (next == Next::Quit) {
            break;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    halo::scene::Scene scene{};
    double framesPerSecond = 0.0;
    if (!ParseArguments(argc, argv, scene, framesPerSecond)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    Painter painter;
    if (!Connect(painter) || !OpenWindow(painter) || !MakeBuffers(painter, scene) ||
        !ShowFirstPicture(painter)) {
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return RunUntilQuit(painter, scene, framesPerSecond);
}
