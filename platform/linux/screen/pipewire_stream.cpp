#include "platform/linux/screen/pipewire_stream.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

#include "halovane/zone_layout.h"
#include "platform/linux/screen/zone_image.h"

namespace halo::linux_layer {

namespace {

// The largest frame side accepted; larger frames would make buffers of gigabytes.
constexpr std::uint32_t kMaxSide = 16384;

// The most damage rectangles a buffer is asked to carry; a producer with more sends fewer,
// larger ones.
constexpr int kDamageRegions = 16;

struct FormatEntry {
    spa_video_format format;
    const char* name;
    bool swapRedBlue;  // red first in memory: swapped into blue, green, red order
};
constexpr FormatEntry kFormats[] = {
    {SPA_VIDEO_FORMAT_BGRx, "BGRx", false},
    {SPA_VIDEO_FORMAT_BGRA, "BGRA", false},
    {SPA_VIDEO_FORMAT_RGBx, "RGBx", true},
    {SPA_VIDEO_FORMAT_RGBA, "RGBA", true},
};

const FormatEntry* FindFormat(std::uint32_t format) {
    for (const FormatEntry& entry : kFormats) {
        if (entry.format == format) {
            return &entry;
        }
    }
    return nullptr;
}

std::once_flag pipewireInitialised;

// Holds the thread loop's lock for its scope.
class LoopLock {
  public:
    explicit LoopLock(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
    ~LoopLock() { pw_thread_loop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

  private:
    pw_thread_loop* loop_;
};

std::chrono::nanoseconds ToNanoseconds(std::chrono::milliseconds value) {
    return std::max(std::chrono::nanoseconds(0),
                    std::chrono::duration_cast<std::chrono::nanoseconds>(value));
}

}  // namespace

struct PipeWireStream::Impl {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_stream* stream = nullptr;
    spa_hook coreListener{};
    spa_hook registryListener{};
    spa_hook streamListener{};

    // Used under the thread loop's lock.
    std::string wantedName;
    std::uint32_t nodeId = SPA_ID_INVALID;
    bool connected = false;

    // A picture in a buffer the stream keeps: where its rows are and how to read them, taken
    // from the buffer's chunk once, when it arrived (the chunk lies in memory the producer can
    // still write).
    struct Picture {
        pw_buffer* buffer = nullptr;
        const std::uint8_t* rows = nullptr;
        std::size_t stride = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        RedBlue order = RedBlue::Keep;

        SourcePicture Source() const {
            return {rows, static_cast<std::ptrdiff_t>(stride), width, height};
        }
        bool SameShape(const Picture& other) const {
            return width == other.width && height == other.height && order == other.order;
        }
    };

    // What a zone's previous copy read, and whether a buffer since may have changed it: up to
    // the picture the tick reads (`damaged`), and in pictures newer than it (`later`, which the
    // next tick's picture shows).
    struct ZoneWatch {
        bool copied = false;
        bool damaged = false;
        bool later = false;
        std::uint32_t x = 0;
        std::uint32_t y = 0;
        std::uint16_t width = 0;
        std::uint16_t height = 0;
    };

    // Under `frameLock`: the kept buffer (taken and given back on PipeWire's thread, read on the
    // window thread), the zones' watches and the agreed format.
    mutable std::mutex frameLock;
    Picture kept;
    // The picture the current tick reads, pinned at its start (BeginTick) and held until the
    // next one, so that every zone of a tick comes from one picture. While no tick has begun,
    // zones are read from `kept`.
    Picture pinned;
    bool ticking = false;
    std::array<ZoneWatch, halo::ZoneCount> zones{};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const FormatEntry* format = nullptr;
    std::string endReason;

    std::atomic<bool> negotiated{false};
    std::atomic<bool> ended{false};
    // The daemon went away (it ended or restarted). A stream on a connection the portal opened
    // learns it from a connection of its own to the user's daemon, since the portal also ends
    // its connection when the cast ends.
    std::atomic<bool> daemonGone{false};
    pw_core* daemonWatch = nullptr;
    spa_hook daemonWatchListener{};
    std::atomic<std::uint64_t> frames{0};

    void End(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void OnFormat(const spa_pod* param);
    // Under `frameLock`: whether `buffer` holds a whole picture that can be read; if so,
    // `picture` says where.
    // Whether the buffer holds a whole picture (`picture` then tells where), none at all (an
    // empty buffer: a pointer-only update), or one that cannot be read.
    enum class Content { Picture, Empty, Unreadable };
    Content Readable(pw_buffer& buffer, Picture& picture) const;
    // Under `frameLock`: marks the zones that `buffer`'s damage (all, without damage
    // information) touches.
    void NoteDamage(const spa_buffer& buffer);
    void MarkAllDamaged();
    // Notes that zone's rectangle may show something else in the newest picture.
    void Damage(ZoneWatch& zone);
    // On PipeWire's thread, taking `frameLock`: keeps the newest readable buffer the stream has
    // and gives back the rest, the one kept before included.
    void TakeNewest();
    // On PipeWire's thread: `buffer` is going away (the stream's buffers are made again or it
    // stops).
    void Forget(const pw_buffer* buffer);
    void ReleaseAll();

    // The steps of Open, each throwing std::runtime_error with the text for the user. The thread
    // loop and its context; `fd` is closed when they cannot be had.
    void StartLoop(int fd);
    // Under the loop's lock: the connection to the daemon, and the node found by its name.
    void ConnectCore(const PipeWireTarget& target, std::chrono::milliseconds lookupTimeout);
    // Under the loop's lock: the stream, connected to the node with the formats read here.
    void ConnectStream();

    // Waits on the thread loop, whose lock the caller holds, until `done` holds, the stream
    // ends or `timeout` passes.
    template <typename Done>
    void WaitLocked(std::chrono::milliseconds timeout, Done done) const {
        timespec deadline{};
        pw_thread_loop_get_time(loop, &deadline, ToNanoseconds(timeout).count());
        while (!done() && !ended.load() && pw_thread_loop_timed_wait_full(loop, &deadline) == 0) {
        }
    }

    // The same, taking the lock; whether `done` holds in the end. False when nothing is open.
    template <typename Done>
    bool Wait(std::chrono::milliseconds timeout, Done done) const {
        if (loop == nullptr) {
            return false;
        }
        const LoopLock lock(loop);
        WaitLocked(timeout, done);
        return done();
    }
};

void PipeWireStream::Impl::End(const char* reasonFormat, ...) {
    if (ended.load()) {
        return;
    }
    char text[256];
    va_list arguments;
    va_start(arguments, reasonFormat);
    std::vsnprintf(text, sizeof text, reasonFormat, arguments);
    va_end(arguments);
    {
        std::lock_guard<std::mutex> guard(frameLock);
        endReason = text;
    }
    ended.store(true);
    if (loop != nullptr) {
        pw_thread_loop_signal(loop, false);
    }
}

namespace {

void OnCoreError(void* data, std::uint32_t id, int /*seq*/, int result, const char* message) {
    auto& impl = *static_cast<PipeWireStream::Impl*>(data);
    if (id == PW_ID_CORE) {
        if (impl.daemonWatch == nullptr) {
            impl.daemonGone.store(true);  // the stream's own connection is the daemon's
        }
        impl.End("the connection to PipeWire failed (%s: %s)", spa_strerror(result),
                 message != nullptr ? message : "");
    }
}

void OnRegistryGlobal(void* data, std::uint32_t id, std::uint32_t /*permissions*/, const char* type,
                      std::uint32_t /*version*/, const spa_dict* props) {
    auto& impl = *static_cast<PipeWireStream::Impl*>(data);
    if (impl.wantedName.empty() || impl.nodeId != SPA_ID_INVALID || props == nullptr ||
        std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0) {
        return;
    }
    const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME);
    if (name != nullptr && impl.wantedName == name) {
        impl.nodeId = id;
        pw_thread_loop_signal(impl.loop, false);
    }
}

void OnRegistryGlobalRemove(void* data, std::uint32_t id) {
    auto& impl = *static_cast<PipeWireStream::Impl*>(data);
    if (impl.connected && id == impl.nodeId) {
        impl.End("the video node %u went away", id);
    }
}

void OnStreamState(void* data, pw_stream_state old, pw_stream_state state, const char* error) {
    auto& impl = *static_cast<PipeWireStream::Impl*>(data);
    if (state == PW_STREAM_STATE_ERROR) {
        impl.End("the stream failed (%s)", error != nullptr ? error : "no reason given");
    } else if (state == PW_STREAM_STATE_UNCONNECTED && old != PW_STREAM_STATE_UNCONNECTED &&
               impl.connected) {
        impl.End("the stream was disconnected");
    }
}

void OnStreamParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    if (id == SPA_PARAM_Format && param != nullptr) {
        static_cast<PipeWireStream::Impl*>(data)->OnFormat(param);
    }
}

void OnStreamProcess(void* data) {
    static_cast<PipeWireStream::Impl*>(data)->TakeNewest();
}

void OnStreamRemoveBuffer(void* data, pw_buffer* buffer) {
    static_cast<PipeWireStream::Impl*>(data)->Forget(buffer);
}

// One of PipeWire's tables of event callbacks: of the `version` this code is built against, with
// the callbacks `fill` sets and the others null.
template <typename Events, typename Fill>
Events MakeEvents(std::uint32_t version, Fill fill) {
    Events events{};
    events.version = version;
    fill(events);
    return events;
}

const pw_core_events kCoreEvents = MakeEvents<pw_core_events>(
    PW_VERSION_CORE_EVENTS, [](pw_core_events& events) { events.error = OnCoreError; });

void OnDaemonWatchError(void* data, std::uint32_t id, int /*seq*/, int /*result*/,
                        const char* /*message*/) {
    auto& impl = *static_cast<PipeWireStream::Impl*>(data);
    if (id == PW_ID_CORE) {
        impl.daemonGone.store(true);
    }
}

const pw_core_events kDaemonWatchEvents = MakeEvents<pw_core_events>(
    PW_VERSION_CORE_EVENTS, [](pw_core_events& events) { events.error = OnDaemonWatchError; });

const pw_registry_events kRegistryEvents =
    MakeEvents<pw_registry_events>(PW_VERSION_REGISTRY_EVENTS, [](pw_registry_events& events) {
        events.global = OnRegistryGlobal;
        events.global_remove = OnRegistryGlobalRemove;
    });

const pw_stream_events kStreamEvents =
    MakeEvents<pw_stream_events>(PW_VERSION_STREAM_EVENTS, [](pw_stream_events& events) {
        events.state_changed = OnStreamState;
        events.param_changed = OnStreamParamChanged;
        events.process = OnStreamProcess;
        events.remove_buffer = OnStreamRemoveBuffer;
    });

}  // namespace

void PipeWireStream::Impl::OnFormat(const spa_pod* param) {
    std::uint32_t mediaType = 0;
    std::uint32_t mediaSubtype = 0;
    spa_video_info_raw info{};
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 ||
        mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw ||
        spa_format_video_raw_parse(param, &info) < 0) {
        End("the stream offered a video format that is not raw video");
        return;
    }
    const FormatEntry* entry = FindFormat(info.format);
    const std::uint32_t newWidth = info.size.width;
    const std::uint32_t newHeight = info.size.height;
    if (entry == nullptr || newWidth == 0 || newHeight == 0 || newWidth > kMaxSide ||
        newHeight > kMaxSide) {
        End("the stream's video format (format %u, %u x %u) cannot be read", info.format, newWidth,
            newHeight);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(frameLock);
        width = newWidth;
        height = newHeight;
        format = entry;
    }

    // Buffers in memory the process can read (no DMA-BUF), at least two so that one can be
    // kept while the producer draws into another; the header that marks a damaged frame; and
    // the video damage, up to kDamageRegions rectangles a buffer.
    std::uint8_t space[768];
    spa_pod_builder builder;
    spa_pod_builder_init(&builder, space, sizeof space);
    const spa_pod* params[4];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size,
        SPA_POD_Int(static_cast<int>(sizeof(spa_meta_header)))));
    constexpr int kRegionSize = static_cast<int>(sizeof(spa_meta_region));
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_VideoDamage), SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(kRegionSize * kDamageRegions, kRegionSize,
                                 kRegionSize * kDamageRegions)));
    // The pointer's own meta, which a desktop that sends the pointer beside the picture uses
    // for pointer-only updates (empty buffers, never read as a picture) instead of drawing it
    // in. Its size is the producer's to fix (GNOME: a 384 x 384 bitmap); a range that left it
    // out would lose the meta, so it reaches from no bitmap to a 1024 x 1024 one.
    constexpr int kCursorMeta = static_cast<int>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap));
    params[3] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(kCursorMeta + 64 * 64 * 4, kCursorMeta,
                                 kCursorMeta + 1024 * 1024 * 4)));
    pw_stream_update_params(stream, params, 4);

    negotiated.store(true);
    pw_thread_loop_signal(loop, false);
}

PipeWireStream::Impl::Content PipeWireStream::Impl::Readable(pw_buffer& buffer,
                                                             Picture& picture) const {
    spa_buffer& inner = *buffer.buffer;
    if (inner.n_datas < 1 || format == nullptr) {
        return Content::Unreadable;
    }
    const spa_data& data = inner.datas[0];
    if (data.data == nullptr || data.chunk == nullptr) {
        return Content::Unreadable;  // not mapped: not memory
    }
    // The chunk lies in memory the producer shares: each field is read once.
    const spa_chunk chunk = *data.chunk;
    if (chunk.size == 0) {
        return Content::Empty;  // a pointer-only update (flagged corrupted too)
    }
    if ((chunk.flags & SPA_CHUNK_FLAG_CORRUPTED) != 0) {
        return Content::Unreadable;
    }
    const auto* header = static_cast<const spa_meta_header*>(
        spa_buffer_find_meta_data(&inner, SPA_META_Header, sizeof(spa_meta_header)));
    if (header != nullptr && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED) != 0) {
        return Content::Unreadable;
    }
    // A stride of 0 means rows packed one after the other. The whole picture has to lie in
    // the chunk, and the chunk in the buffer's memory.
    const std::size_t row = kBytesPerPixel * width;
    const std::size_t stride = chunk.stride == 0 ? row : static_cast<std::size_t>(chunk.stride);
    if (chunk.stride < 0 || stride < row) {
        return Content::Unreadable;
    }
    const std::size_t needed = stride * (height - 1) + row;
    const std::size_t offset = chunk.offset;
    if (needed > chunk.size || offset > data.maxsize || needed > data.maxsize - offset) {
        return Content::Unreadable;
    }
    picture.buffer = &buffer;
    picture.rows = static_cast<const std::uint8_t*>(data.data) + offset;
    picture.stride = stride;
    picture.width = width;
    picture.height = height;
    picture.order = format->swapRedBlue ? RedBlue::Swap : RedBlue::Keep;
    return Content::Picture;
}

void PipeWireStream::Impl::Damage(ZoneWatch& zone) {
    (ticking ? zone.later : zone.damaged) = true;
}

void PipeWireStream::Impl::MarkAllDamaged() {
    for (ZoneWatch& zone : zones) {
        Damage(zone);
    }
}

void PipeWireStream::Impl::NoteDamage(const spa_buffer& buffer) {
    const spa_meta* meta =
        spa_buffer_find_meta(const_cast<spa_buffer*>(&buffer), SPA_META_VideoDamage);
    const std::size_t count =
        meta == nullptr || meta->data == nullptr ? 0 : meta->size / sizeof(spa_meta_region);
    const auto* regions =
        meta == nullptr ? nullptr : static_cast<const spa_meta_region*>(meta->data);
    // No list, or an empty one, says nothing of what changed: every zone may have.
    if (count == 0 || !spa_meta_region_is_valid(&regions[0])) {
        MarkAllDamaged();
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const spa_region region = regions[i].region;  // read once: the producer shares it
        if (region.size.width == 0 || region.size.height == 0) {
            break;  // the end of the list
        }
        const std::int64_t left = region.position.x;
        const std::int64_t top = region.position.y;
        const std::int64_t right = left + region.size.width;
        const std::int64_t bottom = top + region.size.height;
        for (ZoneWatch& zone : zones) {
            if (zone.copied && left < std::int64_t{zone.x} + zone.width && zone.x < right &&
                top < std::int64_t{zone.y} + zone.height && zone.y < bottom) {
                Damage(zone);
            }
        }
    }
}

void PipeWireStream::Impl::TakeNewest() {
    // Only the newest whole picture matters: older buffers go straight back, after their damage
    // was noted. The damage and the buffer it belongs to change together under the lock, so a
    // zone read in between cannot clear damage its picture does not show yet.
    std::lock_guard<std::mutex> guard(frameLock);
    Picture newest;
    while (pw_buffer* next = pw_stream_dequeue_buffer(stream)) {
        Picture candidate;
        const Content content = Readable(*next, candidate);
        if (content != Content::Picture) {
            // What an unread picture changed is not known: the next one is read whole.
            if (content == Content::Unreadable) {
                MarkAllDamaged();
            }
            pw_stream_queue_buffer(stream, next);
            continue;
        }
        NoteDamage(*next->buffer);
        if (newest.buffer != nullptr) {
            pw_stream_queue_buffer(stream, newest.buffer);
        }
        newest = candidate;
    }
    if (newest.buffer == nullptr) {
        return;
    }
    if (kept.buffer == nullptr || !kept.SameShape(newest)) {
        MarkAllDamaged();
    }
    // Readers use the kept buffer only under the lock held here: none can be in it any more.
    // The tick's picture stays until the next tick lets it go.
    if (kept.buffer != nullptr && kept.buffer != pinned.buffer) {
        pw_stream_queue_buffer(stream, kept.buffer);
    }
    kept = newest;
    frames.fetch_add(1);
    pw_thread_loop_signal(loop, false);
}

void PipeWireStream::Impl::Forget(const pw_buffer* buffer) {
    std::lock_guard<std::mutex> guard(frameLock);
    if (kept.buffer == buffer) {
        kept = Picture{};
    }
    if (pinned.buffer == buffer) {
        pinned = Picture{};
    }
}

void PipeWireStream::Impl::ReleaseAll() {
    if (loop != nullptr) {
        pw_thread_loop_lock(loop);
        if (stream != nullptr) {
            // The kept buffer goes back before the stream does; no reader can be in it after.
            pw_buffer* held = nullptr;
            pw_buffer* read = nullptr;
            {
                std::lock_guard<std::mutex> guard(frameLock);
                held = kept.buffer;
                read = pinned.buffer;
                kept = Picture{};
                pinned = Picture{};
                ticking = false;
            }
            if (held != nullptr) {
                pw_stream_queue_buffer(stream, held);
            }
            if (read != nullptr && read != held) {
                pw_stream_queue_buffer(stream, read);
            }
            spa_hook_remove(&streamListener);
            pw_stream_destroy(stream);
            stream = nullptr;
        }
        if (registry != nullptr) {
            spa_hook_remove(&registryListener);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
            registry = nullptr;
        }
        if (core != nullptr) {
            spa_hook_remove(&coreListener);
            pw_core_disconnect(core);
            core = nullptr;
        }
        if (daemonWatch != nullptr) {
            spa_hook_remove(&daemonWatchListener);
            pw_core_disconnect(daemonWatch);
            daemonWatch = nullptr;
        }
        pw_thread_loop_unlock(loop);
        pw_thread_loop_stop(loop);
    }
    if (context != nullptr) {
        pw_context_destroy(context);
        context = nullptr;
    }
    if (loop != nullptr) {
        pw_thread_loop_destroy(loop);
        loop = nullptr;
    }
    std::lock_guard<std::mutex> guard(frameLock);
    kept = Picture{};
    zones.fill(ZoneWatch{});
    width = height = 0;
    format = nullptr;
    endReason.clear();
    wantedName.clear();
    nodeId = SPA_ID_INVALID;
    connected = false;
    negotiated.store(false);
    ended.store(false);
    daemonGone.store(false);
    frames.store(0);
}

PipeWireStream::PipeWireStream() : impl_(std::make_unique<Impl>()) {}

PipeWireStream::~PipeWireStream() {
    Close();
}

void PipeWireStream::Open(const PipeWireTarget& target, std::chrono::milliseconds lookupTimeout) {
    Close();
    std::call_once(pipewireInitialised, [] { pw_init(nullptr, nullptr); });
    Impl& impl = *impl_;
    try {
        impl.StartLoop(target.fd);
        const LoopLock lock(impl.loop);
        impl.ConnectCore(target, lookupTimeout);
        impl.ConnectStream();
        impl.connected = true;
    } catch (...) {
        Close();  // the lock is given back by then
        throw;
    }
}

void PipeWireStream::Impl::StartLoop(int fd) {
    loop = pw_thread_loop_new("halo-screen", nullptr);
    if (loop != nullptr) {
        context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
    }
    if (context == nullptr || pw_thread_loop_start(loop) < 0) {
        if (fd >= 0) {
            close(fd);
        }
        throw std::runtime_error("Cannot start PipeWire's thread to receive the screen.");
    }
}

void PipeWireStream::Impl::ConnectCore(const PipeWireTarget& target,
                                       std::chrono::milliseconds lookupTimeout) {
    core = target.fd >= 0 ? pw_context_connect_fd(context, target.fd, nullptr, 0)
                          : pw_context_connect(context, nullptr, 0);
    if (core == nullptr) {
        throw std::runtime_error(
            std::string("Cannot connect to the PipeWire service that carries the screen (") +
            std::strerror(errno) + ").");
    }
    pw_core_add_listener(core, &coreListener, &kCoreEvents, this);
    if (target.fd >= 0) {
        // Where the user's daemon cannot be reached (a sandbox), no watch: an end of the cast
        // then never counts as the daemon's.
        daemonWatch = pw_context_connect(context, nullptr, 0);
        if (daemonWatch != nullptr) {
            pw_core_add_listener(daemonWatch, &daemonWatchListener, &kDaemonWatchEvents, this);
        }
    }
    wantedName = target.nodeName;
    nodeId = target.nodeName.empty() ? target.nodeId : SPA_ID_INVALID;
    registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    if (registry != nullptr) {
        pw_registry_add_listener(registry, &registryListener, &kRegistryEvents, this);
    }
    if (!target.nodeName.empty()) {
        WaitLocked(lookupTimeout, [this] { return nodeId != SPA_ID_INVALID; });
        if (nodeId == SPA_ID_INVALID) {
            throw std::runtime_error("There is no PipeWire video node named \"" + target.nodeName +
                                     "\".");
        }
    }
}

void PipeWireStream::Impl::ConnectStream() {
    stream = pw_stream_new(
        core, "Halovane screen",
        pw_properties_new(PW_KEY_NODE_NAME, PipeWireStream::kNodeName, PW_KEY_MEDIA_TYPE, "Video",
                          PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (stream == nullptr) {
        throw std::runtime_error("Cannot create the PipeWire stream that receives the screen.");
    }
    pw_stream_add_listener(stream, &streamListener, &kStreamEvents, this);

    std::uint8_t space[1024];
    spa_pod_builder builder;
    spa_pod_builder_init(&builder, space, sizeof space);
    spa_rectangle defaultSize{1920, 1080};
    spa_rectangle minSize{1, 1};
    spa_rectangle maxSize{kMaxSide, kMaxSide};
    spa_fraction defaultRate{30, 1};
    spa_fraction minRate{0, 1};
    spa_fraction maxRate{1000, 1};
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)));
    const int result = pw_stream_connect(
        stream, PW_DIRECTION_INPUT, nodeId,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                     PW_STREAM_FLAG_DONT_RECONNECT),
        params, 1);
    if (result < 0) {
        throw std::runtime_error(
            std::string("Cannot connect the PipeWire stream that receives the screen (") +
            spa_strerror(result) + ").");
    }
}

bool PipeWireStream::IsOpen() const {
    return impl_->loop != nullptr;
}

bool PipeWireStream::WaitForFormat(std::chrono::milliseconds timeout) const {
    const Impl& impl = *impl_;
    return impl.Wait(timeout, [&impl] { return impl.negotiated.load(); });
}

bool PipeWireStream::WaitForFrame(std::uint64_t after, std::chrono::milliseconds timeout) const {
    const Impl& impl = *impl_;
    return impl.Wait(timeout, [&impl, after] { return impl.frames.load() > after; });
}

PipeWireStream::Format PipeWireStream::CurrentFormat() const {
    std::lock_guard<std::mutex> guard(impl_->frameLock);
    if (impl_->format == nullptr) {
        return {};
    }
    return {impl_->width, impl_->height, impl_->format->name};
}

std::uint32_t PipeWireStream::NodeId() const {
    Impl& impl = *impl_;
    if (impl.loop == nullptr) {
        return impl.nodeId;
    }
    const LoopLock lock(impl.loop);
    return impl.nodeId;
}

std::uint64_t PipeWireStream::FrameCount() const {
    return impl_->frames.load();
}

bool PipeWireStream::Ended() const {
    return impl_->ended.load();
}

bool PipeWireStream::DaemonGone() const {
    return impl_->daemonGone.load();
}

std::string PipeWireStream::EndReason() const {
    std::lock_guard<std::mutex> guard(impl_->frameLock);
    return impl_->endReason;
}

void PipeWireStream::CopyRect(std::uint32_t x, std::uint32_t y, std::uint16_t width,
                              std::uint16_t height, std::uint8_t* pixels,
                              std::size_t stride) const {
    const Impl& impl = *impl_;
    std::lock_guard<std::mutex> guard(impl.frameLock);
    const Impl::Picture& picture = impl.ticking ? impl.pinned : impl.kept;
    CopyClippedRect(picture.Source(), x, y, picture.order, pixels, stride, width, height);
}

bool PipeWireStream::CopyZone(int zone, std::uint32_t x, std::uint32_t y, std::uint16_t width,
                              std::uint16_t height, std::uint8_t* pixels, std::size_t stride) {
    if (!IsZoneNumber(zone)) {
        return false;
    }
    Impl& impl = *impl_;
    std::lock_guard<std::mutex> guard(impl.frameLock);
    Impl::ZoneWatch& watch = impl.zones[static_cast<std::size_t>(zone)];
    const bool moved = !watch.copied || watch.x != x || watch.y != y || watch.width != width ||
                       watch.height != height;
    const Impl::Picture& picture = impl.ticking ? impl.pinned : impl.kept;
    // Without a picture, a zone read before keeps its last good pixels.
    if (!moved && (!watch.damaged || picture.buffer == nullptr)) {
        return false;
    }
    CopyClippedRect(picture.Source(), x, y, picture.order, pixels, stride, width, height);
    // Damage of newer pictures was noted against the old rectangle: a zone that moved takes
    // any newer picture as changed.
    const bool newer = impl.ticking && impl.kept.buffer != impl.pinned.buffer;
    watch = {true, false, moved ? newer : watch.later, x, y, width, height};
    return true;
}

void PipeWireStream::BeginTick() {
    Impl& impl = *impl_;
    if (impl.loop == nullptr) {
        return;
    }
    // Giving a buffer back takes PipeWire's loop lock; taken first, as PipeWire's thread does.
    pw_thread_loop_lock(impl.loop);
    pw_buffer* done = nullptr;
    {
        std::lock_guard<std::mutex> guard(impl.frameLock);
        done = impl.pinned.buffer;
        impl.pinned = impl.kept;
        impl.ticking = true;
        // Damage noted for pictures up to the newest now concerns the tick's picture.
        for (Impl::ZoneWatch& zone : impl.zones) {
            zone.damaged = zone.damaged || zone.later;
            zone.later = false;
        }
    }
    if (done != nullptr && done != impl.pinned.buffer && impl.stream != nullptr) {
        pw_stream_queue_buffer(impl.stream, done);
    }
    pw_thread_loop_unlock(impl.loop);
}

void PipeWireStream::ForgetZone(int zone) {
    if (IsZoneNumber(zone)) {
        std::lock_guard<std::mutex> guard(impl_->frameLock);
        impl_->zones[static_cast<std::size_t>(zone)] = Impl::ZoneWatch{};
    }
}

void PipeWireStream::Close() {
    impl_->ReleaseAll();
}

}  // namespace halo::linux_layer
