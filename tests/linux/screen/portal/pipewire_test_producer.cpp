/*
 * Paints test pictures into PipeWire buffers for the test's own node. `Send` gives `VideoSource` a
 * callback that receives a free buffer, and `Fill` writes that buffer in a fixed order. First it
 * writes noise over the whole buffer, then the pixels, then the chunk, which an optional lie can
 * overwrite, and finally the damage list.
 */
#include "tests/linux/screen/portal/pipewire_test_producer.h"

#include <cstring>
#include <utility>

namespace halo::testing {

TestProducer::TestProducer(ProducerShape shape) : source_(std::move(shape)) {}

void TestProducer::Fill(spa_buffer& buffer, const ProducerFrame& frame) const {
    const ProducerShape& shape = Shape();
    spa_data& data = buffer.datas[0];
    auto* base = static_cast<std::uint8_t*>(data.data);
    // Everything that is not a pixel (the offset, the bytes past each row) is noise that must
    // never be read.
    std::memset(base, 0xEE, data.maxsize);
    // The first letter of the format picks the byte order, so "RGBx" puts red in byte 0. An 'A' in
    // the fourth letter makes alpha 0xFF; otherwise the filler byte is 0x5A.
    const bool redFirst = shape.format[0] == 'R';
    const bool alpha = shape.format[3] == 'A';
    for (std::uint32_t y = 0; y < shape.height; ++y) {
        // With offset 0 and stride 256, row 2 starts at byte 512.
        std::uint8_t* out = base + shape.offset + y * shape.stride;
        for (std::uint32_t x = 0; x < shape.width; ++x, out += 4) {
            const Colour colour = frame.picture(x, y);
            out[0] = redFirst ? colour.red : colour.blue;
            out[1] = colour.green;
            out[2] = redFirst ? colour.blue : colour.red;
            out[3] = alpha ? 0xFF : 0x5A;
        }
    }
    halo::pipewire_source::WriteChunk(data, shape);
    // The lie is written after `WriteChunk` so that it replaces the true values.
    if (frame.chunk) {
        data.chunk->offset = frame.chunk->offset;
        data.chunk->size = frame.chunk->size;
        data.chunk->stride = frame.chunk->stride;
    }
    halo::pipewire_source::WriteDamage(buffer, frame.damage);
}

bool TestProducer::Send(const ProducerFrame& frame, std::chrono::milliseconds timeout) {
    return source_.Send([&](pw_buffer& buffer) { Fill(*buffer.buffer, frame); }, timeout);
}

}  // namespace halo::testing
