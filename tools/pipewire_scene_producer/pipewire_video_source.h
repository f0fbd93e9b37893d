#pragma once
// A PipeWire video node of our own, on its own connection to the daemon named by the environment
// (a pw_stream in output direction that drives its graph): raw video of a fixed size in one of
// the four 32-bit orders, shared-memory (MemFd) buffers with rows any number of bytes apart and
// an offset into the buffer, a header and optionally video damage on every buffer. Each buffer
// is filled and sent when the caller says so. Shared by the PipeWire stream's tests and the
// benchmark's scene producer.

#include <pipewire/pipewire.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace halo::pipewire_source {

struct VideoShape {
    std::string name;      // node.name
    std::string format;    // "BGRx", "BGRA", "RGBx" or "RGBA"
    std::uint32_t width;   // pixels
    std::uint32_t height;  // pixels
    std::size_t stride;    // bytes from one row to the next, at least 4 * width
    std::uint32_t offset;  // bytes before the first row
    bool damage;           // whether the buffers carry video damage
};

// How many rectangles of video damage a buffer has room for.
inline constexpr std::uint32_t kDamageRegions = 8;

// A rectangle of video damage.
struct DamageRect {
    std::int32_t x, y;
    std::uint32_t width, height;
};

// Writes `rects` (as many as the buffer has room for) as the buffer's video damage, followed by
// an empty rectangle when room is left; nothing when the buffer carries no video damage.
void WriteDamage(spa_buffer& buffer, std::span<const DamageRect> rects);

// Writes the chunk of `data` as `shape` lays the picture out.
void WriteChunk(spa_data& data, const VideoShape& shape);

class VideoSource {
  public:
    // Fills a buffer before it is sent. The buffer's user_data is the filler's own: null when
    // the buffer is new (nothing known of its pixels), else what the filler left there.
    using Fill = std::function<void(pw_buffer&)>;

    // The node announces `rate` frames a second; 0 announces a variable rate.
    explicit VideoSource(VideoShape shape, std::uint32_t rate = 0);
    ~VideoSource();
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

    // Empty when the node is up; otherwise why it is not.
    const std::string& Problem() const { return problem_; }
    const VideoShape& Shape() const { return shape_; }

    // Fills a free buffer with `fill` and sends it, trying at least once and waiting at most
    // `timeout` for a free buffer; false when none came or the stream is not streaming.
    bool Send(const Fill& fill, std::chrono::milliseconds timeout);

    // Disconnects and destroys the node (a producer that goes away).
    void Stop();

    struct Impl;

  private:
    VideoShape shape_;
    std::string problem_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace halo::pipewire_source
