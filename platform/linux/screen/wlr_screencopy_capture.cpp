#include "platform/linux/screen/wlr_screencopy_capture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <wayland-client.h>

// Generated at build time by wayland-scanner from protocols/wlr-screencopy-unstable-v1.xml.
#include "wlr-screencopy-unstable-v1-client-protocol.h"

#include "platform/linux/screen/format_text.h"
#include "platform/linux/screen/zone_image.h"

namespace halo::linux_layer {

namespace {

// The versions this code speaks: wl_output 2 brings "done" after the mode; screencopy 3 ends
// the list of buffer kinds with buffer_done.
constexpr std::uint32_t kOutputVersion = 2;
constexpr std::uint32_t kScreencopyVersion = 3;

// How a wl_shm format lays out its 4 bytes per pixel in memory, if this code reads it.
enum class ByteOrder { Unsupported, BlueFirst, RedFirst };

ByteOrder OrderOf(std::uint32_t format) {
    switch (format) {
        case WL_SHM_FORMAT_XRGB8888:
        case WL_SHM_FORMAT_ARGB8888:
            return ByteOrder::BlueFirst;  // little-endian 0xAARRGGBB: B, G, R, A
        case WL_SHM_FORMAT_XBGR8888:
        case WL_SHM_FORMAT_ABGR8888:
            return ByteOrder::RedFirst;  // little-endian 0xAABBGGRR: R, G, B, A
        default:
            return ByteOrder::Unsupported;
    }
}

}  // namespace

struct WlrScreencopyCapture::Impl {
    // One shared-memory buffer the compositor copies the output into.
    struct Slot {
        wl_shm_pool* pool = nullptr;
        wl_buffer* buffer = nullptr;
        std::uint8_t* pixels = nullptr;
        std::size_t size = 0;
        std::uint32_t format = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t stride = 0;
    };

    // The copy asked for and not yet taken. Its fields are filled by the frame's events.
    struct Frame {
        zwlr_screencopy_frame_v1* proxy = nullptr;
        int slot = -1;  // the buffer it is copied into, once the copy request went out
        bool shmOffered = false;
        bool listed = false;  // every buffer kind has been announced
        bool ready = false;
        bool failed = false;
        std::uint32_t format = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t stride = 0;
        std::uint32_t flags = 0;
    };

    // One zone's image, and the snapshot it last read.
    struct Zone : ZoneImage {
        std::uint64_t seenSnapshot = 0;  // the snapshot number
    };

    wl_display* display = nullptr;
    std::string displayName;
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    wl_output* output = nullptr;
    std::uint32_t outputName = 0;
    bool outputRemoved = false;
    zwlr_screencopy_manager_v1* manager = nullptr;
    std::uint32_t managerVersion = 0;
    int waitLimitMs = 250;

    halovane::ScreenSize openedSize{0, 0};
    std::array<Slot, 2> slots;
    Frame frame;
    // The slot with the latest good snapshot (-1: none yet), and how its rows lie.
    int current = -1;
    bool currentInverted = false;
    // Counts snapshots handed to the zones; a zone that has read the current one asks for the
    // next.
    std::uint64_t snapshotNumber = 1;
    bool connectionLost = false;
    std::string problem;  // why the last copy did not succeed, for Open's error text
    Counts counts;
    std::array<Zone, halo::ZoneCount> zones;

    enum class Wait { Done, TimedOut, Lost };
    template <typename Done>
    Wait WaitFor(Done done);
    Wait BoundedRoundTrip();
    void MarkLost();

    bool PrepareSlot(Slot& slot, std::uint32_t format, std::uint32_t width, std::uint32_t height,
                     std::uint32_t stride);
    void ReleaseSlot(Slot& slot);
    void DropFrame();
    // Asks for a copy of the output into slot `slot`: waits for the compositor to announce the
    // buffer it needs, makes the slot fit it and sends the copy request. False (the frame
    // dropped, `problem` set) when that cannot be done.
    bool BeginFrame(int slot);
    // Waits for the copy asked for by BeginFrame; true once it is ready, and the slot holds the
    // latest snapshot.
    bool FinishFrame();
    // Moves the zones on to a newer snapshot: the one asked for earlier when it has come, and
    // asks for the next.
    void AdvanceSnapshot();
    void CopyZone(Zone& zone, std::uint16_t x, std::uint16_t y) const;
};

namespace {

using Impl = WlrScreencopyCapture::Impl;

// Frame events.
void OnFrameBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
                   std::uint32_t height, std::uint32_t stride) {
    auto& frame = static_cast<Impl*>(data)->frame;
    frame.shmOffered = true;
    frame.format = format;
    frame.width = width;
    frame.height = height;
    frame.stride = stride;
    if (static_cast<Impl*>(data)->managerVersion < 3) {
        frame.listed = true;  // no buffer_done before version 3: shared memory is the one kind
    }
}

void OnFrameFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
    static_cast<Impl*>(data)->frame.flags = flags;
}

void OnFrameReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                  std::uint32_t) {
    static_cast<Impl*>(data)->frame.ready = true;
}

void OnFrameFailed(void* data, zwlr_screencopy_frame_v1*) {
    static_cast<Impl*>(data)->frame.failed = true;
}

void OnFrameDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
                   std::uint32_t) {}

void OnFrameDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
}  // DMA-BUF copies are not used

void OnFrameBufferDone(void* data, zwlr_screencopy_frame_v1*) {
    static_cast<Impl*>(data)->frame.listed = true;
}

const zwlr_screencopy_frame_v1_listener kFrameListener = {
    OnFrameBuffer, OnFrameFlags,  OnFrameReady,     OnFrameFailed,
    OnFrameDamage, OnFrameDmabuf, OnFrameBufferDone};

// Output events: none is needed, the copies tell the output's size.
void OnOutputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                      std::int32_t, const char*, const char*, std::int32_t) {}

void OnOutputMode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}

void OnOutputDone(void*, wl_output*) {}
void OnOutputScale(void*, wl_output*, std::int32_t) {}
void OnOutputName(void*, wl_output*, const char*) {}
void OnOutputDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone,
                                            OnOutputScale,    OnOutputName, OnOutputDescription};

// Registry events: wl_shm, the first output and the screencopy manager.
void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    Impl& impl = *static_cast<Impl*>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0 && impl.shm == nullptr) {
        impl.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && impl.output == nullptr) {
        impl.output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface,
                                                               std::min(version, kOutputVersion)));
        impl.outputName = name;
        wl_output_add_listener(impl.output, &kOutputListener, &impl);
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 &&
               impl.manager == nullptr) {
        impl.managerVersion = std::min(version, kScreencopyVersion);
        impl.manager = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_screencopy_manager_v1_interface, impl.managerVersion));
    }
}

void OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    Impl& impl = *static_cast<Impl*>(data);
    if (impl.output != nullptr && name == impl.outputName) {
        impl.outputRemoved = true;  // its copies fail from now on
    }
}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnSyncDone(void* data, wl_callback*, std::uint32_t) {
    *static_cast<bool*>(data) = true;
}

const wl_callback_listener kSyncListener = {OnSyncDone};

}  // namespace

void WlrScreencopyCapture::Impl::MarkLost() {
    if (!connectionLost) {
        connectionLost = true;
        const int error = wl_display_get_error(display);
        std::fprintf(stderr,
                     "Halovane lost the connection to the Wayland compositor \"%s\"%s%s; the "
                     "screen is no longer read and the lights show black.\n",
                     displayName.c_str(), error != 0 ? ": " : "",
                     error != 0 ? std::strerror(error) : "");
    }
}

// Dispatches the compositor's events until `done()` holds, the wait limit has passed or the
// connection is lost. Reads only what the socket holds, never blocking past the deadline.
template <typename Done>
WlrScreencopyCapture::Impl::Wait WlrScreencopyCapture::Impl::WaitFor(Done done) {
    using Clock = std::chrono::steady_clock;
    if (connectionLost) {
        return Wait::Lost;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitLimitMs);
    const int fd = wl_display_get_fd(display);
    for (;;) {
        if (wl_display_dispatch_pending(display) < 0) {
            MarkLost();
            return Wait::Lost;
        }
        if (done()) {
            return Wait::Done;
        }
        if (wl_display_prepare_read(display) != 0) {
            continue;  // events came in meanwhile: dispatch them first
        }
        bool writing = false;
        if (wl_display_flush(display) < 0) {
            if (errno != EAGAIN) {
                wl_display_cancel_read(display);
                MarkLost();
                return Wait::Lost;
            }
            writing = true;  // the socket is full: wait until it takes more too
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            wl_display_cancel_read(display);
            return Wait::TimedOut;
        }
        pollfd poller{fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
        const int ready = poll(&poller, 1, static_cast<int>(left));
        if (ready <= 0) {
            wl_display_cancel_read(display);
            if (ready < 0 && errno != EINTR) {
                MarkLost();
                return Wait::Lost;
            }
            continue;  // the deadline is checked above
        }
        if ((poller.revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            if (wl_display_read_events(display) < 0) {
                MarkLost();
                return Wait::Lost;
            }
        } else {
            wl_display_cancel_read(display);
        }
    }
}

// wl_display_roundtrip with a deadline: a compositor that stopped answering cannot hang us.
WlrScreencopyCapture::Impl::Wait WlrScreencopyCapture::Impl::BoundedRoundTrip() {
    bool answered = false;
    wl_callback* callback = wl_display_sync(display);
    wl_callback_add_listener(callback, &kSyncListener, &answered);
    const Wait result = WaitFor([&] { return answered; });
    wl_callback_destroy(callback);  // a late answer goes to a destroyed proxy and is dropped
    return result;
}

void WlrScreencopyCapture::Impl::ReleaseSlot(Slot& slot) {
    if (slot.buffer != nullptr) {
        wl_buffer_destroy(slot.buffer);
    }
    if (slot.pool != nullptr) {
        wl_shm_pool_destroy(slot.pool);
    }
    if (slot.pixels != nullptr) {
        munmap(slot.pixels, slot.size);
    }
    slot = Slot{};
}

bool WlrScreencopyCapture::Impl::PrepareSlot(Slot& slot, std::uint32_t format, std::uint32_t width,
                                             std::uint32_t height, std::uint32_t stride) {
    if (slot.buffer != nullptr && slot.format == format && slot.width == width &&
        slot.height == height && slot.stride == stride) {
        return true;
    }
    ReleaseSlot(slot);
    const std::size_t size = std::size_t{stride} * height;
    if (width == 0 || height == 0 || stride < kBytesPerPixel * width || size > 0x7FFFFFFF) {
        problem = FormatText(
            "The compositor asked for a screen copy buffer of %u x %u pixels with "
            "%u bytes per row, which Halovane cannot make.",
            width, height, stride);
        return false;
    }
    const int fd = memfd_create("halovane-screencopy", MFD_CLOEXEC);
    if (fd < 0) {
        problem =
            FormatText("Cannot make shared memory for screen copies: %s", std::strerror(errno));
        return false;
    }
    void* pixels = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(size)) == 0) {
        pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (pixels == MAP_FAILED) {
        problem = FormatText("Cannot make %zu bytes of shared memory for screen copies: %s", size,
                             std::strerror(errno));
        close(fd);
        return false;
    }
    slot.pixels = static_cast<std::uint8_t*>(pixels);
    slot.size = size;
    slot.pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size));
    close(fd);  // the compositor received its own copy of the descriptor
    slot.buffer = wl_shm_pool_create_buffer(slot.pool, 0, static_cast<std::int32_t>(width),
                                            static_cast<std::int32_t>(height),
                                            static_cast<std::int32_t>(stride), format);
    slot.format = format;
    slot.width = width;
    slot.height = height;
    slot.stride = stride;
    return true;
}

void WlrScreencopyCapture::Impl::DropFrame() {
    if (frame.proxy != nullptr) {
        zwlr_screencopy_frame_v1_destroy(frame.proxy);
    }
    frame = Frame{};
}

bool WlrScreencopyCapture::Impl::BeginFrame(int slot) {
    DropFrame();
    if (connectionLost) {
        return false;
    }
    frame.proxy = zwlr_screencopy_manager_v1_capture_output(manager, 0, output);
    zwlr_screencopy_frame_v1_add_listener(frame.proxy, &kFrameListener, this);
    const Wait wait = WaitFor([this] { return frame.listed || frame.failed; });
    if (wait != Wait::Done || frame.failed) {
        if (wait == Wait::TimedOut) {
            ++counts.lateCopies;
            problem = FormatText(
                "The compositor did not answer a request for a copy of the screen "
                "within %d ms.",
                waitLimitMs);
        } else {
            ++counts.failedCopies;
            problem = "The compositor refused to copy the screen.";
        }
        DropFrame();
        return false;
    }
    if (!frame.shmOffered || OrderOf(frame.format) == ByteOrder::Unsupported) {
        ++counts.failedCopies;
        problem = frame.shmOffered
                      ? FormatText(
                            "The compositor copies the screen only in the pixel format 0x%08X; "
                            "Halovane reads the formats XRGB8888, ARGB8888, XBGR8888 and ABGR8888.",
                            frame.format)
                      : std::string(
                            "The compositor copies the screen only into graphics memory "
                            "(DMA-BUF), not into the shared memory Halovane reads.");
        DropFrame();
        return false;
    }
    if (!PrepareSlot(slots[slot], frame.format, frame.width, frame.height, frame.stride)) {
        ++counts.failedCopies;
        DropFrame();
        return false;
    }
    zwlr_screencopy_frame_v1_copy(frame.proxy, slots[slot].buffer);
    frame.slot = slot;
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        MarkLost();
        return false;
    }
    return true;
}

bool WlrScreencopyCapture::Impl::FinishFrame() {
    if (frame.proxy == nullptr || frame.slot < 0) {
        return false;
    }
    const Wait wait = WaitFor([this] { return frame.ready || frame.failed; });
    const bool ready = wait == Wait::Done && frame.ready;
    if (ready) {
        current = frame.slot;
        currentInverted = (frame.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
        ++counts.snapshots;
    } else if (wait == Wait::TimedOut) {
        ++counts.lateCopies;
        problem = FormatText("The compositor did not copy the screen within %d ms.", waitLimitMs);
    } else {
        ++counts.failedCopies;
        problem = "The compositor could not copy the screen.";
    }
    DropFrame();
    return ready;
}

void WlrScreencopyCapture::Impl::AdvanceSnapshot() {
    ++snapshotNumber;
    // The copy goes into the slot the zones are not reading.
    const int next = current == 0 ? 1 : 0;
    if (frame.slot < 0 && !BeginFrame(next)) {
        return;  // the zones keep the last good snapshot
    }
    if (FinishFrame()) {
        // Asked for now, copied while the program waits for its next tick.
        BeginFrame(current == 0 ? 1 : 0);
    }
}

void WlrScreencopyCapture::Impl::CopyZone(Zone& zone, std::uint16_t x, std::uint16_t y) const {
    SourcePicture picture{nullptr, 0, 0, 0};  // black once the compositor is gone
    RedBlue order = RedBlue::Keep;
    if (!connectionLost && current >= 0) {
        const Slot& slot = slots[current];
        const auto stride = static_cast<std::ptrdiff_t>(slot.stride);
        picture = {slot.pixels, stride, slot.width, slot.height};
        if (currentInverted) {
            // Rows bottom first: the picture starts at the last row and steps back.
            picture.rows = slot.pixels + static_cast<std::ptrdiff_t>(slot.height - 1) * stride;
            picture.stride = -stride;
        }
        if (OrderOf(slot.format) == ByteOrder::RedFirst) {
            order = RedBlue::Swap;
        }
    }
    CopyClippedRect(picture, x, y, order, zone.pixels.get(), zone.Stride(), zone.width,
                    zone.height);
}

WlrScreencopyCapture::WlrScreencopyCapture(std::string outputName)
    : impl_(std::make_unique<Impl>()), wantedOutput_(std::move(outputName)) {}

WlrScreencopyCapture::~WlrScreencopyCapture() {
    Close();
}

void WlrScreencopyCapture::Open(const WlrScreencopyOptions& options) {
    Close();
    Impl& impl = *impl_;
    const char* name = options.displayName;
    if (name == nullptr) {
        name = std::getenv("WAYLAND_DISPLAY");
    }
    impl.displayName = name != nullptr && name[0] != '\0' ? name : "wayland-0";
    impl.waitLimitMs = std::max(options.openWaitLimitMs, 1);
    impl.display = wl_display_connect(options.displayName);
    if (impl.display == nullptr) {
        const std::string text = FormatText(
            "Cannot connect to the Wayland compositor \"%s\" to read the screen from. Start "
            "Halovane from within the graphical session (WAYLAND_DISPLAY and XDG_RUNTIME_DIR "
            "name the compositor's socket).",
            impl.displayName.c_str());
        impl.displayName.clear();
        throw std::runtime_error(text);
    }
    impl.connectionLost = false;
    impl.counts = Counts{};
    impl.registry = wl_display_get_registry(impl.display);
    wl_registry_add_listener(impl.registry, &kRegistryListener, &impl);
    // The globals: wl_shm, the first output and the screencopy manager.
    const bool answered = impl.BoundedRoundTrip() == Impl::Wait::Done;
    std::string text;
    if (!answered) {
        text = FormatText("The Wayland compositor \"%s\" did not answer within %d ms.",
                          impl.displayName.c_str(), impl.waitLimitMs);
    } else if (impl.manager == nullptr) {
        Close();
        throw ScreencopyNotOffered(
            "The Wayland compositor does not offer wlroots screen copies "
            "(zwlr_screencopy_manager_v1).");
    } else if (impl.shm == nullptr) {
        text = "The Wayland compositor offers no shared memory (wl_shm) for screen copies.";
    } else if (impl.output == nullptr) {
        text = "The Wayland compositor has no output (screen) to read.";
    } else if (!(impl.BeginFrame(0) && impl.FinishFrame())) {
        text = impl.problem;
    }
    if (!text.empty()) {
        Close();
        throw std::runtime_error(text);
    }
    impl.waitLimitMs = std::max(options.waitLimitMs, 1);
    // The screen is the output as its copies show it.
    const Impl::Slot& first = impl.slots[impl.current];
    impl.openedSize = {first.width, first.height};
    impl.BeginFrame(1);
}

bool WlrScreencopyCapture::IsOpen() const {
    return impl_->display != nullptr;
}

bool WlrScreencopyCapture::ConnectionLost() const {
    return impl_->connectionLost;
}

halovane::ScreenSize WlrScreencopyCapture::Size() const {
    return impl_->openedSize;
}

WlrScreencopyCapture::Counts WlrScreencopyCapture::GetCounts() const {
    return impl_->counts;
}

void WlrScreencopyCapture::PrepareZone(int zone, std::uint16_t width, std::uint16_t height) {
    Impl& impl = *impl_;
    PrepareZoneForCore(zone, width, height, [&] {
        CheckZoneRequest(impl.display != nullptr, "the Wayland compositor is not connected.", zone,
                         width, height);
        Impl::Zone& entry = impl.zones[zone];
        entry.seenSnapshot = 0;
        entry.Make(zone, width, height);
    });
}

halovane::ZoneCapture WlrScreencopyCapture::CaptureZone(int zone, std::uint16_t x,
                                                        std::uint16_t y) {
    Impl& impl = *impl_;
    if (!IsZoneNumber(zone) || impl.zones[zone].pixels == nullptr) {
        return kNoZonePixels;
    }
    Impl::Zone& entry = impl.zones[zone];
    if (entry.seenSnapshot == impl.snapshotNumber && !impl.connectionLost) {
        impl.AdvanceSnapshot();
    }
    entry.seenSnapshot = impl.snapshotNumber;
    impl.CopyZone(entry, x, y);
    return entry.Block();
}

void WlrScreencopyCapture::Close() {
    Impl& impl = *impl_;
    if (impl.display == nullptr) {
        return;
    }
    impl.DropFrame();
    for (Impl::Slot& slot : impl.slots) {
        impl.ReleaseSlot(slot);
    }
    for (Impl::Zone& zone : impl.zones) {
        zone = Impl::Zone{};
    }
    if (impl.manager != nullptr) {
        zwlr_screencopy_manager_v1_destroy(impl.manager);
    }
    if (impl.output != nullptr) {
        wl_output_destroy(impl.output);
    }
    if (impl.shm != nullptr) {
        wl_shm_destroy(impl.shm);
    }
    if (impl.registry != nullptr) {
        wl_registry_destroy(impl.registry);
    }
    wl_display_flush(impl.display);
    wl_display_disconnect(impl.display);
    impl = Impl{};
}

}  // namespace halo::linux_layer
