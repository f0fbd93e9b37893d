#include "platform/linux/screen/portal/pipewire_stream.h"

#include <pipewire/pipewire.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

#include "platform/linux/screen/portal/pipewire_kept_picture.h"
#include "platform/linux/screen/portal/pipewire_params.h"

namespace halo::linux_layer {

namespace {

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

// The buffers of a pw_stream, taken and given back on PipeWire's thread or under its loop's lock.
class StreamQueue final : public VideoBufferQueue {
  public:
    explicit StreamQueue(pw_stream* stream) : stream_(stream) {}
    pw_buffer* Dequeue() override { return pw_stream_dequeue_buffer(stream_); }
    void GiveBack(pw_buffer* buffer) override { pw_stream_queue_buffer(stream_, buffer); }

  private:
    pw_stream* stream_;
};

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

    // The kept picture and the zones' records, read on the window thread.
    KeptPicture picture;
    // Under `reasonLock`: what ended the stream.
    mutable std::mutex reasonLock;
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
    // On PipeWire's thread: keeps the newest readable buffer the stream has and gives back the
    // rest, the one kept before included.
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
    bool Wait(std::chrono::milliseconds timeout, Done done) {
        if (loop == nullptr) {
            return false;
        }
        picture.EndTick();  // PipeWire's thread may wait for it while it holds the loop's lock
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
        std::lock_guard<std::mutex> guard(reasonLock);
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
    const AgreedFormat agreed = ParseFormat(*param);
    if (agreed.verdict == AgreedFormat::Verdict::NotRawVideo) {
        End("the stream offered a video format that is not raw video");
        return;
    }
    if (agreed.verdict == AgreedFormat::Verdict::Unreadable) {
        End("the stream's video format (format %u, %u x %u) cannot be read", agreed.format,
            agreed.width, agreed.height);
        return;
    }
    picture.SetShape({agreed.width, agreed.height, agreed.entry});

    std::uint8_t space[768];
    spa_pod_builder builder;
    spa_pod_builder_init(&builder, space, sizeof space);
    const spa_pod* params[kBufferParamCount];
    BuildBufferParams(builder, params);
    pw_stream_update_params(stream, params, kBufferParamCount);

    negotiated.store(true);
    pw_thread_loop_signal(loop, false);
}

void PipeWireStream::Impl::TakeNewest() {
    StreamQueue queue(stream);
    if (picture.TakeNewest(queue)) {
        frames.fetch_add(1);
        pw_thread_loop_signal(loop, false);
    }
}

void PipeWireStream::Impl::Forget(const pw_buffer* buffer) {
    picture.Forget(buffer);
}

void PipeWireStream::Impl::ReleaseAll() {
    if (loop != nullptr) {
        pw_thread_loop_lock(loop);
        if (stream != nullptr) {
            // The kept buffers go back before the stream does; no reader can be in them after.
            StreamQueue queue(stream);
            picture.GiveBackAll(queue);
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
    picture.Reset();
    {
        std::lock_guard<std::mutex> guard(reasonLock);
        endReason.clear();
    }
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
    const spa_pod* params[1] = {BuildEnumFormat(builder)};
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
    Impl& impl = *impl_;
    return impl.Wait(timeout, [&impl] { return impl.negotiated.load(); });
}

bool PipeWireStream::WaitForFrame(std::uint64_t after, std::chrono::milliseconds timeout) const {
    Impl& impl = *impl_;
    return impl.Wait(timeout, [&impl, after] { return impl.frames.load() > after; });
}

PipeWireStream::Format PipeWireStream::CurrentFormat() const {
    const KeptPicture::Shape shape = impl_->picture.CurrentShape();
    if (shape.format == nullptr) {
        return {};
    }
    return {shape.width, shape.height, shape.format->name};
}

std::uint32_t PipeWireStream::NodeId() const {
    Impl& impl = *impl_;
    if (impl.loop == nullptr) {
        return impl.nodeId;
    }
    impl.picture.EndTick();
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
    std::lock_guard<std::mutex> guard(impl_->reasonLock);
    return impl_->endReason;
}

void PipeWireStream::CopyRect(std::uint32_t x, std::uint32_t y, std::uint16_t width,
                              std::uint16_t height, std::uint8_t* pixels,
                              std::size_t stride) const {
    impl_->picture.CopyRect(x, y, width, height, pixels, stride);
}

bool PipeWireStream::CopyZone(int zone, std::uint32_t x, std::uint32_t y, std::uint16_t width,
                              std::uint16_t height, std::uint8_t* pixels, std::size_t stride) {
    return impl_->picture.CopyZone(zone, x, y, width, height, pixels, stride);
}

void PipeWireStream::BeginTick() {
    Impl& impl = *impl_;
    // The previous tick's buffer is no longer read: PipeWire's thread, which holds its loop's
    // lock, may be waiting to let it go.
    impl.picture.EndTick();
    if (impl.loop == nullptr) {
        return;
    }
    // Giving a buffer back takes PipeWire's loop lock; taken first, as PipeWire's thread does.
    const LoopLock lock(impl.loop);
    pw_buffer* done = impl.picture.BeginTick();
    if (done != nullptr && impl.stream != nullptr) {
        pw_stream_queue_buffer(impl.stream, done);
    }
}

void PipeWireStream::EndTick() {
    impl_->picture.EndTick();
}

void PipeWireStream::MakeZone(int zone, const halo::ZoneRect& place) {
    impl_->picture.MakeZone(zone, place);
}

ZoneRead PipeWireStream::ReadZone(int zone) {
    return impl_->picture.ReadZone(zone);
}

void PipeWireStream::ForgetZone(int zone) {
    impl_->picture.ForgetZone(zone);
}

void PipeWireStream::DropZones() {
    impl_->picture.DropZones();
}

void PipeWireStream::Suspend() {
    Impl& impl = *impl_;
    impl.picture.EndTick();
    if (impl.loop == nullptr || impl.stream == nullptr) {
        return;  // closed: no buffer held, no zone read since (a new stream starts afresh)
    }
    const LoopLock lock(impl.loop);
    StreamQueue queue(impl.stream);
    impl.picture.Suspend(queue);
}

void PipeWireStream::Resume() {
    impl_->picture.Resume();
}

void PipeWireStream::Close() {
    impl_->ReleaseAll();
}

}  // namespace halo::linux_layer
