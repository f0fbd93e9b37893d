// pipewire_scene_producer: a PipeWire video node showing one of the benchmark's screen scenes
// (tools/scene_picture) at a fixed rate, for scripts/bench-linux's pipewire part.
//
//   pipewire_scene_producer NODE_NAME SCENE FORMAT [WIDTH HEIGHT RATE]
//
// SCENE is still, middle or everywhere; FORMAT is BGRx or RGBx; the default size and rate are
// 3840 x 2160 at 60 frames a second. The node drives its own graph: a timer sends a frame every
// 1 / RATE seconds into shared-memory (MemFd) buffers. In the still and middle scenes every
// buffer carries video damage with the rectangle that changed since the frame before (the middle
// one; none when still), as GNOME's and KDE's compositors send it; in the everywhere scene the
// buffers carry no damage.
//
// Two frames of the scene are painted once, and the frames sent alternate between them. Each
// buffer remembers which of the two it holds: a buffer that holds the other one gets only the
// changing rectangle copied, a new buffer the whole picture, one that holds the right one
// nothing. So the producer costs next to nothing beside the stream that reads it.
//
// It writes "ready" on standard output once the node is up (the caller then links its port,
// out_0) and ends when its standard input is closed.

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tools/pipewire_scene_producer/pipewire_video_source.h"
#include "tools/scene_picture/scene_picture.h"

namespace {

using halo::pipewire_source::DamageRect;
using halo::pipewire_source::VideoShape;
using halo::pipewire_source::VideoSource;
using halo::scene::Scene;

constexpr std::size_t kBytesPerPixel = 4;

// 0xRRGGBB as the word of a little-endian pixel whose bytes are red, green, blue, padding.
std::uint32_t Xbgr8888(std::uint32_t rgb) {
    return (rgb & 0xFFu) << 16 | (rgb & 0xFF00u) | (rgb >> 16 & 0xFFu);
}

// The scene's two frames, painted once, and which of them goes out next.
class SceneFrames {
  public:
    SceneFrames(Scene scene, const VideoShape& shape) : shape_(shape) {
        const halo::scene::Rect changing = halo::scene::ChangingRect(
            scene, static_cast<int>(shape.width), static_cast<int>(shape.height));
        changing_ = {changing.x, changing.y, static_cast<std::uint32_t>(changing.width),
                     static_cast<std::uint32_t>(changing.height)};
        const int frames[2] = {0, halo::scene::kSceneFrames / 2};
        for (int i = 0; i < 2; ++i) {
            pictures_[i].resize(shape.stride * shape.height);
            Paint(scene, frames[i], pictures_[i].data());
        }
    }

    // Writes the next frame into `buffer` (see the top of the file) and makes the other one next.
    void Fill(pw_buffer& buffer) {
        spa_data& data = buffer.buffer->datas[0];
        const std::size_t size = shape_.offset + shape_.stride * shape_.height;
        if (data.data == nullptr || data.maxsize < size) {
            data.chunk->size = 0;
            return;
        }
        auto* pixels = static_cast<std::uint8_t*>(data.data) + shape_.offset;
        const auto held = reinterpret_cast<std::uintptr_t>(buffer.user_data);
        if (held == 0) {
            Copy(pixels, {0, 0, shape_.width, shape_.height});
        } else if (held != next_ + 1) {
            Copy(pixels, changing_);
        }
        buffer.user_data = reinterpret_cast<void*>(std::uintptr_t{next_ + 1});
        halo::pipewire_source::WriteChunk(data, shape_);
        const std::size_t rects = changing_.width > 0 && changing_.height > 0 ? 1 : 0;
        halo::pipewire_source::WriteDamage(*buffer.buffer, {&changing_, rects});
        next_ ^= 1;
    }

  private:
    void Paint(Scene scene, int frame, std::uint8_t* pixels) {
        const int width = static_cast<int>(shape_.width);
        const int height = static_cast<int>(shape_.height);
        if (shape_.format == "RGBx") {
            halo::scene::PaintSceneFrame(scene, frame, width, height, pixels, shape_.stride,
                                         Xbgr8888);
        } else {
            halo::scene::PaintSceneFrame(scene, frame, width, height, pixels, shape_.stride,
                                         halo::scene::Xrgb8888);
        }
    }

    // Copies `rect` of the next frame's picture into `pixels`.
    void Copy(std::uint8_t* pixels, const DamageRect& rect) const {
        const std::uint8_t* picture = pictures_[next_].data();
        for (std::uint32_t y = 0; y < rect.height; ++y) {
            const std::size_t at = (rect.y + y) * shape_.stride + kBytesPerPixel * rect.x;
            std::memcpy(pixels + at, picture + at, kBytesPerPixel * rect.width);
        }
    }

    VideoShape shape_;
    DamageRect changing_{};
    std::array<std::vector<std::uint8_t>, 2> pictures_;
    std::uintptr_t next_ = 0;
};

// Waits until `deadline`; false when standard input was closed meanwhile.
bool WaitUntil(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return true;
        }
        const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec wait{static_cast<time_t>(nanoseconds / 1000000000),
                            static_cast<long>(nanoseconds % 1000000000)};
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ppoll(&input, 1, &wait, nullptr);
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        char bytes[64];
        if (ready > 0 && read(STDIN_FILENO, bytes, sizeof bytes) <= 0) {
            return false;
        }
    }
}

// Sends a frame every 1 / rate seconds until standard input is closed. A frame that finds no
// free buffer is skipped; a timer that fell behind by more than a frame starts again from now.
void Run(VideoSource& source, SceneFrames& frames, std::uint32_t rate) {
    const VideoSource::Fill fill = [&frames](pw_buffer& buffer) { frames.Fill(buffer); };
    const auto period = std::chrono::nanoseconds(1000000000 / rate);
    auto next = std::chrono::steady_clock::now();
    while (WaitUntil(next)) {
        source.Send(fill, std::chrono::milliseconds(0));
        next += period;
        const auto now = std::chrono::steady_clock::now();
        if (now > next + period) {
            next = now;
        }
    }
}

bool ParseNumber(const char* text, std::uint32_t low, std::uint32_t high, std::uint32_t& value) {
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(text, &end, 10);
    if (*text == '\0' || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    value = static_cast<std::uint32_t>(parsed);
    return true;
}

// The node's shape and rate from the command line; false with a message when they are wrong.
bool ParseArguments(int argc, char** argv, Scene& scene, VideoShape& shape, std::uint32_t& rate) {
    if (argc != 4 && argc != 7) {
        std::fprintf(stderr,
                     "usage: pipewire_scene_producer NODE_NAME still|middle|everywhere "
                     "BGRx|RGBx [WIDTH HEIGHT RATE]\n");
        return false;
    }
    shape = {argv[1], argv[3], 3840, 2160, 0, 0, false};
    rate = 60;
    const bool sized = argc == 4 || (ParseNumber(argv[4], 16, 16384, shape.width) &&
                                     ParseNumber(argv[5], 16, 16384, shape.height) &&
                                     ParseNumber(argv[6], 1, 1000, rate));
    if (!halo::scene::ParseScene(argv[2], scene) ||
        (shape.format != "BGRx" && shape.format != "RGBx") || !sized) {
        std::fprintf(stderr, "pipewire_scene_producer: unknown scene, format, size or rate\n");
        return false;
    }
    shape.stride = kBytesPerPixel * shape.width;
    shape.damage = scene != Scene::Everywhere;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Scene scene = Scene::Still;
    VideoShape shape{};
    std::uint32_t rate = 0;
    if (!ParseArguments(argc, argv, scene, shape, rate)) {
        return 2;
    }
    SceneFrames frames(scene, shape);
    VideoSource source(shape, rate);
    if (!source.Problem().empty()) {
        std::fprintf(stderr, "pipewire_scene_producer: %s\n", source.Problem().c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    Run(source, frames, rate);
    return 0;
}
