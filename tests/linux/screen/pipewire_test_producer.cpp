/*
 * A PipeWire video source for tests: a thread loop, a context, a core and an output stream that
 * offers one raw video format of the given shape and drives its own cycles. When the consumer
 * settles the format, OnParamChanged answers with the buffer layout and metadata it wants, and
 * Send fills a free buffer through Fill, queues it and triggers a cycle. The streaming flag is
 * written by OnState on the loop thread and read by Send under the loop's lock, and OnState's
 * signal wakes a Send that is waiting. The destructor calls Stop before stopping the loop and
 * destroying the context.
 */
#include "tests/linux/screen/pipewire_test_producer.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace halo::testing {

namespace {

// Damage metadata has room for this many regions; Fill writes at most this many and ends a shorter
// list with an empty region.
constexpr std::uint32_t kDamageRegions = 8;

// Any name other than the three checked, "BGRx" included, gives BGRx.
spa_video_format FormatId(const std::string& name) {
    if (name == "BGRA") {
        return SPA_VIDEO_FORMAT_BGRA;
    }
    if (name == "RGBx") {
        return SPA_VIDEO_FORMAT_RGBx;
    }
    if (name == "RGBA") {
        return SPA_VIDEO_FORMAT_RGBA;
    }
    return SPA_VIDEO_FORMAT_BGRx;
}

// Holds the loop's lock for a scope, so calls on the stream do not run while the loop thread is
// touching it.
class Locked {
  public:
    explicit Locked(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
    ~Locked() { pw_thread_loop_unlock(loop_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

  private:
    pw_thread_loop* loop_;
};

}  // namespace

struct TestProducer::Impl {
    ProducerShape shape;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    // Removed in Stop before the stream is destroyed, so no callback reaches this Impl afterwards.
    spa_hook listener{};
    // Written only by OnState; Send dequeues nothing until it is true.
    bool streaming = false;

    void Fill(spa_buffer& buffer, const ProducerFrame& frame) const;
};

namespace {

// Runs on the loop thread; the signal ends Send's timed wait early, so it can retry at once.
void OnState(void* data, pw_stream_state /*old*/, pw_stream_state state, const char* /*error*/) {
    auto& impl = *static_cast<TestProducer::Impl*>(data);
    impl.streaming = state == PW_STREAM_STATE_STREAMING;
    pw_thread_loop_signal(impl.loop, false);
}

void OnParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    auto& impl = *static_cast<TestProducer::Impl*>(data);
    // Other params, and a format being cleared (null param), need no answer.
    if (id != SPA_PARAM_Format || param == nullptr) {
        return;
    }
    const ProducerShape& shape = impl.shape;
    std::uint8_t space[512];
    spa_pod_builder builder;
    spa_pod_builder_init(&builder, space, sizeof space);
    const spa_pod* params[3];
    int count = 0;
    // Asks for 4 buffers (anything from 2 to 8) of one block each, sized for the offset plus every
    // padded row: offset 16, stride 272 and height 48 give 16 + 13056 = 13072 bytes. Only memfd
    // memory is accepted.
    params[count++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
        SPA_PARAM_BUFFERS_size,
        SPA_POD_Int(static_cast<int>(shape.offset + shape.stride * shape.height)),
        SPA_PARAM_BUFFERS_stride, SPA_POD_Int(static_cast<int>(shape.stride)),
        SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)));
    params[count++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size,
        SPA_POD_Int(static_cast<int>(sizeof(spa_meta_header)))));
    // Damage metadata is requested only when the shape asks for it.
    if (shape.damage) {
        params[count++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_VideoDamage), SPA_PARAM_META_size,
            SPA_POD_Int(static_cast<int>(sizeof(spa_meta_region) * kDamageRegions))));
    }
    // Two params, or three when damage is requested.
    pw_stream_update_params(impl.stream, params, static_cast<std::uint32_t>(count));
}

pw_stream_events StreamEvents() {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = OnState;
    events.param_changed = OnParamChanged;
    return events;
}

// Kept for the program's lifetime because the listener refers to this table for as long as it is
// attached.
const pw_stream_events kEvents = StreamEvents();

}  // namespace

void TestProducer::Impl::Fill(spa_buffer& buffer, const ProducerFrame& frame) const {
    spa_data& data = buffer.datas[0];
    auto* base = static_cast<std::uint8_t*>(data.data);
    // Everything that is not a pixel (the offset, the bytes past each row) is noise that must
    // never be read.
    std::memset(base, 0xEE, data.maxsize);
    // The format name's first letter picks the byte order and its fourth the last byte: "RGBx"
    // gives red first and 0x5A in the unused byte, so a reader that treated it as alpha would see
    // a value other than 0xFF.
    const bool redFirst = shape.format[0] == 'R';
    const bool alpha = shape.format[3] == 'A';
    for (std::uint32_t y = 0; y < shape.height; ++y) {
        std::uint8_t* out = base + shape.offset + y * shape.stride;
        for (std::uint32_t x = 0; x < shape.width; ++x, out += 4) {
            const Colour colour = frame.picture(x, y);
            out[0] = redFirst ? colour.red : colour.blue;
            out[1] = colour.green;
            out[2] = redFirst ? colour.blue : colour.red;
            out[3] = alpha ? 0xFF : 0x5A;
        }
    }
    // By default the chunk describes the packed picture written above; a frame's own chunk
    // replaces offset, size and stride, so a test can send a layout that differs from the bytes.
    data.chunk->offset = shape.offset;
    data.chunk->size = static_cast<std::uint32_t>(shape.stride * shape.height);
    data.chunk->stride = static_cast<std::int32_t>(shape.stride);
    data.chunk->flags = 0;
    if (frame.chunk) {
        data.chunk->offset = frame.chunk->offset;
        data.chunk->size = frame.chunk->size;
        data.chunk->stride = frame.chunk->stride;
    }
    // Only buffers negotiated with damage metadata carry it; with all 8 places used, no empty
    // region ends the list.
    if (spa_meta* meta = spa_buffer_find_meta(&buffer, SPA_META_VideoDamage)) {
        auto* regions = static_cast<spa_meta_region*>(meta->data);
        const std::size_t room = meta->size / sizeof(spa_meta_region);
        std::size_t n = 0;
        for (; n < frame.damage.size() && n < room; ++n) {
            const DamageRect& rect = frame.damage[n];
            regions[n].region = {{rect.x, rect.y}, {rect.width, rect.height}};
        }
        if (n < room) {
            regions[n].region = {};
        }
    }
}

TestProducer::TestProducer(ProducerShape shape)
    : shape_(std::move(shape)), impl_(std::make_unique<Impl>()) {
    // Must come before any other PipeWire call.
    pw_init(nullptr, nullptr);
    Impl& impl = *impl_;
    impl.shape = shape_;
    impl.loop = pw_thread_loop_new("test-producer", nullptr);
    impl.context = pw_context_new(pw_thread_loop_get_loop(impl.loop), nullptr, 0);
    // On an early return the stream stays null, so Send returns false and problem_ says why.
    if (impl.context == nullptr || pw_thread_loop_start(impl.loop) < 0) {
        problem_ = "cannot start the producer's PipeWire thread";
        return;
    }
    // The loop thread is already running, so connecting and creating the stream happen under its
    // lock.
    const Locked lock(impl.loop);
    impl.core = pw_context_connect(impl.context, nullptr, 0);
    if (impl.core == nullptr) {
        problem_ = "the producer cannot connect to PipeWire";
        return;
    }
    impl.stream = pw_stream_new(impl.core, shape_.name.c_str(),
                                pw_properties_new(PW_KEY_NODE_NAME, shape_.name.c_str(),
                                                  PW_KEY_MEDIA_CLASS, "Video/Source", nullptr));
    pw_stream_add_listener(impl.stream, &impl.listener, &kEvents, &impl);
    std::uint8_t space[512];
    spa_pod_builder builder;
    spa_pod_builder_init(&builder, space, sizeof space);
    spa_rectangle size{shape_.width, shape_.height};
    spa_fraction rate{0, 1};
    const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_Id(FormatId(shape_.format)), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)))};
    // As the driver, the stream runs a cycle only when Send triggers one; mapping the buffers
    // gives Fill a plain pointer in data.data.
    if (pw_stream_connect(
            impl.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS),
            params, 1) < 0) {
        problem_ = "the producer's stream does not connect";
    }
}

// The loop thread is stopped before the context it runs is destroyed, and the loop itself goes
// last.
TestProducer::~TestProducer() {
    Stop();
    if (impl_->loop != nullptr) {
        pw_thread_loop_stop(impl_->loop);
    }
    if (impl_->context != nullptr) {
        pw_context_destroy(impl_->context);
    }
    if (impl_->loop != nullptr) {
        pw_thread_loop_destroy(impl_->loop);
    }
}

// False when the stream was never made or when the timeout passes without the stream streaming and
// a buffer being free.
bool TestProducer::Send(const ProducerFrame& frame, std::chrono::milliseconds timeout) {
    Impl& impl = *impl_;
    if (impl.stream == nullptr) {
        return false;
    }
    const Locked lock(impl.loop);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The picture goes into a free buffer, which the cycle triggered after it carries to the
    // stream. Without a free buffer, a cycle gives the ones the stream let go back.
    while (std::chrono::steady_clock::now() < deadline) {
        pw_buffer* buffer = impl.streaming ? pw_stream_dequeue_buffer(impl.stream) : nullptr;
        if (buffer != nullptr) {
            impl.Fill(*buffer->buffer, frame);
            pw_stream_queue_buffer(impl.stream, buffer);
            // The triggered cycle carries the queued buffer to the consumer.
            pw_stream_trigger_process(impl.stream);
            return true;
        }
        if (impl.streaming) {
            // Without a free buffer, a cycle makes the stream hand back the buffers the consumer
            // has released.
            pw_stream_trigger_process(impl.stream);
        }
        timespec wake{};
        pw_thread_loop_get_time(impl.loop, &wake, 20 * SPA_NSEC_PER_MSEC);
        // Releases the lock while waiting up to 20 ms, which lets the loop thread run the
        // callbacks.
        pw_thread_loop_timed_wait_full(impl.loop, &wake);
    }
    return false;
}

// Both pointers are nulled, so a second call, such as the destructor's after an explicit Stop,
// only takes the lock.
void TestProducer::Stop() {
    Impl& impl = *impl_;
    if (impl.loop == nullptr) {
        return;
    }
    const Locked lock(impl.loop);
    if (impl.stream != nullptr) {
        spa_hook_remove(&impl.listener);
        pw_stream_destroy(impl.stream);
        impl.stream = nullptr;
    }
    if (impl.core != nullptr) {
        pw_core_disconnect(impl.core);
        impl.core = nullptr;
    }
}

}  // namespace halo::testing
