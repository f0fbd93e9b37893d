/*
 * Runs a PipeWire video output node on its own thread loop. The constructor initialises PipeWire,
 * starts the loop, connects a core, then creates the stream, adds the listener and connects it.
 * Impl is shared between the caller and the loop thread's callbacks, so it is touched under the
 * loop lock that Locked holds. Once a format is set, OnParamChanged answers with buffer and
 * metadata params derived from the shape. Send dequeues a buffer, hands it to the filler, then
 * queues it and triggers a cycle; Stop tears down the stream and core before the destructor stops
 * and destroys the loop.
 */
#include "tools/pipewire_scene_producer/pipewire_video_source.h"

#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <utility>

namespace halo::pipewire_source {

namespace {

// Any name other than the three checked, including "BGRx" or a misspelt one, yields BGRx.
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

// Holds the thread loop's lock for one scope; copying is deleted so the unlock happens exactly
// once.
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

// Callbacks receive this as their data pointer, so it must outlive the stream's listener.
struct VideoSource::Impl {
    VideoShape shape;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    // Written by OnState on the loop thread and read by Send under the loop lock.
    bool streaming = false;
};

namespace {

// The signal wakes a Send waiting in pw_thread_loop_timed_wait_full, so it rechecks streaming at
// once.
void OnState(void* data, pw_stream_state /*old*/, pw_stream_state state, const char* /*error*/) {
    auto& impl = *static_cast<VideoSource::Impl*>(data);
    impl.streaming = state == PW_STREAM_STATE_STREAMING;
    pw_thread_loop_signal(impl.loop, false);
}

// A null user_data tells the filler this buffer is new and its pixels unknown.
void OnAddBuffer(void* /*data*/, pw_buffer* buffer) {
    buffer->user_data = nullptr;
}

// The buffers and metadata the node offers once its format is set.
void OnParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    auto& impl = *static_cast<VideoSource::Impl*>(data);
    // Other params, and a cleared format (null), leave the offered params unchanged.
    if (id != SPA_PARAM_Format || param == nullptr) {
        return;
    }
    const VideoShape& shape = impl.shape;
    std::uint8_t space[512];
    spa_pod_builder builder;
    spa_pod_builder_init(&builder, space, sizeof space);
    const spa_pod* params[3];
    int count = 0;
    // Size counts the offset plus the rows: offset 64, stride 7680, height 1080 gives 64 + 8294400
    // = 8294464 bytes. It asks for 4 buffers within 2 to 8, one block each, memfd only.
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
    // Room for kDamageRegions regions; WriteDamage derives how many fit from this meta size.
    if (shape.damage) {
        params[count++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_VideoDamage), SPA_PARAM_META_size,
            SPA_POD_Int(static_cast<int>(sizeof(spa_meta_region) * kDamageRegions))));
    }
    pw_stream_update_params(impl.stream, params, static_cast<std::uint32_t>(count));
}

pw_stream_events StreamEvents() {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = OnState;
    events.param_changed = OnParamChanged;
    events.add_buffer = OnAddBuffer;
    return events;
}

// Built once at namespace scope because the listener keeps a pointer to it for the stream's
// lifetime.
const pw_stream_events kEvents = StreamEvents();

// Connects the node's stream, offering the one format of `shape` at `frameRate`; false when it
// cannot.
bool Connect(pw_stream* stream, const VideoShape& shape, std::uint32_t frameRate) {
    std::uint8_t space[512];
    spa_pod_builder builder;
    spa_pod_builder_init(&builder, space, sizeof space);
    spa_rectangle size{shape.width, shape.height};
    // A rate of 0 gives 0/1, which the header documents as a variable rate.
    spa_fraction rate{frameRate, 1};
    const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_Id(FormatId(shape.format)), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)))};
    // As driver this node starts its own graph cycles, so Send must trigger them; MAP_BUFFERS lets
    // the filler write through the data pointers.
    return pw_stream_connect(
               stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
               static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS),
               params, 1) >= 0;
}

}  // namespace

void WriteDamage(spa_buffer& buffer, std::span<const DamageRect> rects) {
    spa_meta* meta = spa_buffer_find_meta(&buffer, SPA_META_VideoDamage);
    if (meta == nullptr) {
        return;
    }
    auto* regions = static_cast<spa_meta_region*>(meta->data);
    // E.g. a meta of 8 * sizeof(spa_meta_region) bytes gives room for 8.
    const std::size_t room = meta->size / sizeof(spa_meta_region);
    std::size_t n = 0;
    for (; n < rects.size() && n < room; ++n) {
        const DamageRect& rect = rects[n];
        regions[n].region = {{rect.x, rect.y}, {rect.width, rect.height}};
    }
    // An empty region marks the end of the list when fewer rectangles than slots were written; a
    // full list has no marker.
    if (n < room) {
        regions[n].region = {};
    }
}

void WriteChunk(spa_data& data, const VideoShape& shape) {
    data.chunk->offset = shape.offset;
    // The offset travels in chunk->offset, so size covers only the rows, matching the buffer size
    // offered.
    data.chunk->size = static_cast<std::uint32_t>(shape.stride * shape.height);
    data.chunk->stride = static_cast<std::int32_t>(shape.stride);
    data.chunk->flags = 0;
}

VideoSource::VideoSource(VideoShape shape, std::uint32_t rate)
    : shape_(std::move(shape)), impl_(std::make_unique<Impl>()) {
    pw_init(nullptr, nullptr);
    Impl& impl = *impl_;
    impl.shape = shape_;
    impl.loop = pw_thread_loop_new("video-source", nullptr);
    impl.context = pw_context_new(pw_thread_loop_get_loop(impl.loop), nullptr, 0);
    // On failure the stream stays null, so Send returns false; the destructor still frees what
    // exists.
    if (impl.context == nullptr || pw_thread_loop_start(impl.loop) < 0) {
        problem_ = "cannot start the producer's PipeWire thread";
        return;
    }
    // The loop thread already runs, so the lock is held until the constructor returns and
    // callbacks wait for it.
    const Locked lock(impl.loop);
    impl.core = pw_context_connect(impl.context, nullptr, 0);
    if (impl.core == nullptr) {
        problem_ = "the producer cannot connect to PipeWire";
        return;
    }
    impl.stream = pw_stream_new(impl.core, shape_.name.c_str(),
                                pw_properties_new(PW_KEY_NODE_NAME, shape_.name.c_str(),
                                                  PW_KEY_MEDIA_CLASS, "Video/Source", nullptr));
    // The listener is added before connecting, so the first state and format events reach impl.
    pw_stream_add_listener(impl.stream, &impl.listener, &kEvents, &impl);
    if (!Connect(impl.stream, shape_, rate)) {
        problem_ = "the producer's stream does not connect";
    }
}

VideoSource::~VideoSource() {
    // Stop runs under the lock while the loop thread still runs; only afterwards is the thread
    // stopped and the context and loop destroyed.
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

bool VideoSource::Send(const Fill& fill, std::chrono::milliseconds timeout) {
    Impl& impl = *impl_;
    if (impl.stream == nullptr) {
        return false;
    }
    // The timed wait below releases this lock while waiting, so OnState can run.
    const Locked lock(impl.loop);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The picture goes into a free buffer, which the cycle triggered after it carries to the
    // stream. Without a free buffer, a cycle gives the ones the stream let go back.
    for (;;) {
        pw_buffer* buffer = impl.streaming ? pw_stream_dequeue_buffer(impl.stream) : nullptr;
        if (buffer != nullptr) {
            fill(*buffer);
            pw_stream_queue_buffer(impl.stream, buffer);
            pw_stream_trigger_process(impl.stream);
            return true;
        }
        if (impl.streaming) {
            pw_stream_trigger_process(impl.stream);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        timespec wake{};
        // Waits 20 ms or until OnState signals; the deadline is checked only between waits, so a
        // 50 ms timeout can end near 60 ms.
        pw_thread_loop_get_time(impl.loop, &wake, 20 * SPA_NSEC_PER_MSEC);
        pw_thread_loop_timed_wait_full(impl.loop, &wake);
    }
}

// Nulled members make repeated calls harmless; the destructor calls this again.
void VideoSource::Stop() {
    Impl& impl = *impl_;
    if (impl.loop == nullptr) {
        return;
    }
    const Locked lock(impl.loop);
    if (impl.stream != nullptr) {
        // The hook is removed before destroying the stream, so no callback reaches impl
        // afterwards.
        spa_hook_remove(&impl.listener);
        pw_stream_destroy(impl.stream);
        impl.stream = nullptr;
    }
    if (impl.core != nullptr) {
        pw_core_disconnect(impl.core);
        impl.core = nullptr;
    }
}

}  // namespace halo::pipewire_source
