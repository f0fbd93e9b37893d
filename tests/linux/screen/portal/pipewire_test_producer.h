#pragma once
// A PipeWire video node made by the test itself, on its own connection to the daemon named by
// the environment: pictures of exactly known pixels in any of the four orders the stream reads,
// with rows any number of bytes apart, an offset into the buffer, optional video damage, and
// chunks that lie about the buffer, each picture sent when the test says so (and none while it
// does not: a compositor that stopped drawing).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/pipewire_scene_producer/pipewire_video_source.h"

namespace halo::testing {

// The blue, green and red of a pixel.
struct Colour {
    std::uint8_t blue, green, red;
    bool operator==(const Colour&) const = default;
};

using ProducerShape = halo::pipewire_source::VideoShape;
using DamageRect = halo::pipewire_source::DamageRect;

// What a buffer's chunk says instead of the truth.
struct ChunkLie {
    std::uint32_t offset;
    std::uint32_t size;
    std::int32_t stride;
};

struct ProducerFrame {
    std::function<Colour(std::uint32_t x, std::uint32_t y)> picture;
    // The damage sent with the picture (with ProducerShape::damage); empty sends an empty list.
    std::vector<DamageRect> damage;
    std::optional<ChunkLie> chunk;
};

class TestProducer {
  public:
    explicit TestProducer(ProducerShape shape);
    TestProducer(const TestProducer&) = delete;
    TestProducer& operator=(const TestProducer&) = delete;

    // Empty when the node is up; otherwise why it is not.
    const std::string& Problem() const { return source_.Problem(); }
    const ProducerShape& Shape() const { return source_.Shape(); }

    // Sends one picture, waiting at most `timeout` for a free buffer; false when none came or
    // the stream is not streaming.
    bool Send(const ProducerFrame& frame,
              std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Disconnects and destroys the node (a producer that goes away).
    void Stop() { source_.Stop(); }

  private:
    // Writes `frame` into `buffer`, with noise wherever there is no pixel.
    void Fill(spa_buffer& buffer, const ProducerFrame& frame) const;

    halo::pipewire_source::VideoSource source_;
};

}  // namespace halo::testing
