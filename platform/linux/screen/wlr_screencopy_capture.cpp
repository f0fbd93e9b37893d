#include "platform/linux/screen/wlr_screencopy_capture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <wayland-client.h>

// Generated at build time by wayland-scanner from protocols/wlr-screencopy-unstable-v1.xml and
// wayland-protocols' xdg-output-unstable-v1.xml.
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include "platform/linux/screen/connection_loss.h"
#include "platform/linux/screen/format_text.h"
#include "platform/linux/screen/output_transform.h"
#include "platform/linux/screen/unknown_monitor.h"
#include "platform/linux/screen/zone_change.h"
#include "platform/linux/screen/zone_image.h"

namespace halo::linux_layer {

namespace {

// The versions this code speaks: wl_output 4 names the output (2 and 3 do not, xdg-output 2
// does); screencopy 2 brings copies with damage, 3 ends the list of buffer kinds with
// buffer_done.
constexpr std::uint32_t kOutputVersion = 4;
constexpr std::uint32_t kXdgOutputVersion = 3;
constexpr std::uint32_t kScreencopyVersion = 3;

// How many damage rectangles one copy keeps; more make the whole output count as damaged.
// (wlroots sends one: the box around everything that changed.)
constexpr int kMaxDamage = 16;

// The slot number a damage probe's ScreencopyFrame carries once its copy request went out (it
// has a buffer of its own, not one of the two whole-output slots): the probe is pending.
constexpr int kProbeCopySent = 2;

// Damage probes kept, and how many of them have their copy asked for at a time: enough that
// the output's frames between two ticks (two at 60 Hz, three at 144 Hz, with 20 ms ticks) do not
// use them all up before the next tick sends more.
constexpr std::size_t kProbes = 6;
constexpr std::size_t kProbesPending = 4;

// The probes give way to whole copies with damage when they found a zone changed on this many
// of the last 16 ticks, and come back after this many copies in a row whose damage missed
// every zone, or after kBusySpell copies whatever the damage said: with no copy pending between
// two copies, wlroots may show a fullscreen window's buffer directly, and such a frame counts as
// damage of the whole output, so the copies' damage alone may never let the zones look still.
constexpr int kBusyTicks = 12;
constexpr int kQuietCopies = 8;
constexpr int kBusySpell = 100;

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

PixelRect Pixels(const BufferRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

}  // namespace

struct WlrScreencopyCapture::Impl {
    // One output the compositor announced, with what it and xdg-output tell of it.
    struct Output {
        Impl* owner = nullptr;
        wl_output* proxy = nullptr;
        std::uint32_t global = 0;  // its registry name
        std::uint32_t version = 0;
        zxdg_output_v1* xdg = nullptr;
        std::string name;
        bool positioned = false;  // xdg-output told where it lies in the desktop
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t transform = 0;  // wl_output.transform
        // Its mode or transform changed: a copy listed before has the old buffer size, and the
        // damage of the next one may not cover the whole new picture.
        bool relaid = false;
    };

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

    // A copy asked for: first the compositor lists the buffer it needs, then, once the copy
    // request went out, it answers ready (after the damage) or failed.
    struct ScreencopyFrame {
        Impl* owner = nullptr;
        zwlr_screencopy_frame_v1* proxy = nullptr;
        int slot = -1;  // the buffer it is copied into, once the copy request went out
        bool withDamage = false;
        bool shmOffered = false;
        bool listed = false;  // every buffer kind has been announced
        bool ready = false;
        bool failed = false;
        std::uint32_t format = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t stride = 0;
        std::uint32_t flags = 0;
        // The output's transform when the copy was asked for: the one its picture is read with.
        OutputTransform transform = OutputTransform::Normal;
        std::array<BufferRect, kMaxDamage> damage{};
        int damageCount = 0;
        bool damageOverflow = false;
    };

    // One zone's image, the rectangle it last copied and whether damage touched it since: dirty
    // once the newest picture holds a change of its rectangle; stale while the probe reported a
    // change no whole copy was asked for since, awaiting while the copy asked for after it is
    // under way.
    struct Zone : ZoneImage {
        bool copied = false;
        bool dirty = true;
        bool stale = false;
        bool awaiting = false;
        std::uint16_t x = 0;
        std::uint16_t y = 0;
    };

    // How changes are learnt. ProbeUntried until the probe's first answer says whether the
    // compositor reports damage on the whole output (FromProbes: probes decide when to copy) or
    // only inside the probe's region, or refuses the probe (FromCopies: whole copies with
    // damage, for good). BusySpell while the zones change on nearly every tick (a game): then a
    // whole copy is wanted every tick anyway, and whole copies with damage alone cost the
    // compositor less than copies and probes together; the probes come back once the copies'
    // damage leaves the zones alone, or after kBusySpell copies.
    enum class Learning { ProbeUntried, FromProbes, BusySpell, FromCopies };

    wl_display* display = nullptr;
    std::string displayName;
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    zwlr_screencopy_manager_v1* manager = nullptr;
    std::uint32_t managerVersion = 0;
    zxdg_output_manager_v1* xdgManager = nullptr;
    std::vector<std::unique_ptr<Output>> outputs;  // announced order; only the chosen one stays
    Output* output = nullptr;                      // the output read
    bool choosing = true;                          // outputs announced later than Open are not read
    bool outputRemoved = false;
    bool wholeNext = false;  // the next copy is asked for without damage
    bool connectionLost = false;
    // Open has finished: a loss from now on is the program's to handle (connection_loss.h);
    // one while opening makes Open fail instead.
    bool opened = false;
    int waitLimitMs = 3000;

    halovane::ScreenSize openedSize{0, 0};
    std::array<Slot, 2> slots;
    std::array<ScreencopyFrame, 2> frames;
    int copying = -1;  // the frame whose copy request went out
    int listing = -1;  // the frame asked for next, before its copy request
    Learning learning = Learning::FromCopies;
    // One bit per tick, newest lowest: whether the probes found a zone changed then.
    std::uint32_t zoneChangeTicks = 0;
    int quietCopies = 0;  // Busy: whole copies in a row whose damage missed every zone
    int busyCopies = 0;   // Busy: whole copies taken so far
    // The damage probes, each with a buffer of its own: up to kProbesPending copies asked for
    // (the oldest answers at the next change, the others wait for the ones after) and the rest
    // listed, ready to be sent as soon as one was answered. A copy must always be pending: only
    // then does wlroots compose the output itself and report each frame's damage; a fullscreen
    // window put on the output directly in between would count as damage of the whole output.
    std::array<ScreencopyFrame, kProbes> probes;
    std::array<Slot, kProbes> probeSlots;
    // The slot with the newest picture (-1: none yet), how its rows lie and its transform.
    int current = -1;
    bool currentInverted = false;
    OutputTransform currentTransform = OutputTransform::Normal;
    std::string problem;  // why the last copy did not succeed, for Open's error text
    // Set by ChooseOutput when no output carries the wanted name: that name and those there are.
    std::string unknownWanted;
    std::vector<std::string> outputNames;
    Counts counts;
    std::array<Zone, halo::ZoneCount> zones;

    // Open's steps. Connects to the compositor the options name; throws when it cannot.
    void Connect(const WlrScreencopyOptions& options);
    // Binds the globals and asks xdg-output about the outputs; false when the compositor did
    // not answer in time.
    bool LearnGlobalsAndOutputs();
    // Takes the first copy, whole and waited for; the reason when it failed, otherwise empty.
    std::string TakeFirstCopy();
    // Takes the opened size from the first copy and lists the next frame.
    void FinishOpening();

    enum class Wait { Done, TimedOut, Lost };
    template <typename Done>
    Wait WaitFor(Done done);
    Wait BoundedRoundTrip();
    void MarkLost();
    // Reads and dispatches what the compositor sent, without waiting.
    void ReadWithoutWaiting();

    void ChooseOutput(const std::string& wanted);
    bool PrepareSlot(Slot& slot, std::uint32_t format, std::uint32_t width, std::uint32_t height,
                     std::uint32_t stride);
    void ReleaseSlot(Slot& slot);
    // Destroys frames[index] (none when index < 0) and sets index to -1.
    static void DropFrame(std::array<ScreencopyFrame, 2>& pair, int& index);
    void DropFrame(int& index) { DropFrame(frames, index); }
    static void DestroyFrame(ScreencopyFrame& frame);
    // Asks for the next copy: the compositor then lists the buffer it needs.
    void RequestFrame();
    // Sends the copy request of the listed frame into the slot the zones are not reading. False
    // (the frame dropped, `problem` set) when the frame failed or its buffer cannot be made.
    bool StartCopy(bool withDamage);
    // Takes the copy that came, or drops a failed one; true when a new picture was taken, with
    // touchedZones telling whether its own damage reached a zone.
    bool TakeCopy(bool& touchedZones);
    // The start of each tick: collects what came and keeps one copy going.
    void Pump();
    // Marks dirty (or, for the probe's damage, stale) the zones a frame's damage touches; true
    // when it marked one.
    bool MarkDamagedZones(const ScreencopyFrame& frame, const Slot& slot, bool Zone::*mark);
    bool ProbesActive() const {
        return learning == Learning::ProbeUntried || learning == Learning::FromProbes;
    }
    // Between the probes and whole copies with damage, by how often the zones change.
    void FollowZoneChanges(bool probesSawZones, bool tookCopy, bool copyTouchedZones);
    void DestroyProbes();
    // The damage probe: asked for, its copy request sent, its answer taken.
    void RequestProbe();
    void StartProbe();
    // Takes the probes' answers; true when their damage touched a zone.
    bool TakeProbe();
    bool TakeProbeDamage(const ScreencopyFrame& probe);
    // Leaves the probe for whole copies with damage, after a failed or unsuitable probe.
    void LearnFromCopiesForGood();
    // Whether a whole copy is wanted now: always without the probe, else for a stale zone.
    bool WholeCopyWanted() const;
    void CopyZone(Zone& zone, std::uint16_t x, std::uint16_t y);
};

namespace {

using Impl = WlrScreencopyCapture::Impl;

// ScreencopyFrame events.
void OnFrameBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
                   std::uint32_t height, std::uint32_t stride) {
    auto& frame = *static_cast<Impl::ScreencopyFrame*>(data);
    frame.shmOffered = true;
    frame.format = format;
    frame.width = width;
    frame.height = height;
    frame.stride = stride;
    if (frame.owner->managerVersion < 3) {
        frame.listed = true;  // no buffer_done before version 3: shared memory is the one kind
    }
}

void OnFrameFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
    static_cast<Impl::ScreencopyFrame*>(data)->flags = flags;
}

void OnFrameReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                  std::uint32_t) {
    static_cast<Impl::ScreencopyFrame*>(data)->ready = true;
}

void OnFrameFailed(void* data, zwlr_screencopy_frame_v1*) {
    static_cast<Impl::ScreencopyFrame*>(data)->failed = true;
}

void OnFrameDamage(void* data, zwlr_screencopy_frame_v1*, std::uint32_t x, std::uint32_t y,
                   std::uint32_t width, std::uint32_t height) {
    auto& frame = *static_cast<Impl::ScreencopyFrame*>(data);
    if (frame.damageCount == kMaxDamage) {
        frame.damageOverflow = true;
    } else {
        frame.damage[static_cast<std::size_t>(frame.damageCount++)] = {x, y, width, height};
    }
}

void OnFrameDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
}  // DMA-BUF copies are not used

void OnFrameBufferDone(void* data, zwlr_screencopy_frame_v1*) {
    static_cast<Impl::ScreencopyFrame*>(data)->listed = true;
}

const zwlr_screencopy_frame_v1_listener kFrameListener = {
    OnFrameBuffer, OnFrameFlags,  OnFrameReady,     OnFrameFailed,
    OnFrameDamage, OnFrameDmabuf, OnFrameBufferDone};

// Output events: its transform and its name.
void OnOutputGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t,
                      std::int32_t, std::int32_t, const char*, const char*,
                      std::int32_t transform) {
    auto& output = *static_cast<Impl::Output*>(data);
    output.relaid = output.relaid || output.transform != transform;
    output.transform = transform;
}

void OnOutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t, std::int32_t,
                  std::int32_t) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        static_cast<Impl::Output*>(data)->relaid = true;
    }
}
void OnOutputDone(void*, wl_output*) {}
void OnOutputScale(void*, wl_output*, std::int32_t) {}

void OnOutputName(void* data, wl_output*, const char* name) {
    static_cast<Impl::Output*>(data)->name = name;
}

void OnOutputDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone,
                                            OnOutputScale,    OnOutputName, OnOutputDescription};

// xdg-output events: where the output lies in the desktop, and its name.
void OnXdgPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    auto& output = *static_cast<Impl::Output*>(data);
    output.positioned = true;
    output.x = x;
    output.y = y;
}

void OnXdgSize(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}
void OnXdgDone(void*, zxdg_output_v1*) {}

void OnXdgName(void* data, zxdg_output_v1*, const char* name) {
    auto& output = *static_cast<Impl::Output*>(data);
    if (output.name.empty()) {
        output.name = name;
    }
}

void OnXdgDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kXdgOutputListener = {OnXdgPosition, OnXdgSize, OnXdgDone, OnXdgName,
                                                    OnXdgDescription};

// Registry events: wl_shm, the outputs, the screencopy manager and xdg-output's manager.
void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    Impl& impl = *static_cast<Impl*>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0 && impl.shm == nullptr) {
        impl.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && impl.choosing) {
        auto output = std::make_unique<Impl::Output>();
        output->owner = &impl;
        output->global = name;
        output->version = std::min(version, kOutputVersion);
        output->proxy = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, output->version));
        wl_output_add_listener(output->proxy, &kOutputListener, output.get());
        impl.outputs.push_back(std::move(output));
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 &&
               impl.manager == nullptr) {
        impl.managerVersion = std::min(version, kScreencopyVersion);
        impl.manager = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_screencopy_manager_v1_interface, impl.managerVersion));
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 &&
               impl.xdgManager == nullptr) {
        impl.xdgManager = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface,
                             std::min(version, kXdgOutputVersion)));
    }
}

void OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    Impl& impl = *static_cast<Impl*>(data);
    if (impl.output != nullptr && name == impl.output->global) {
        impl.outputRemoved = true;  // unplugged: its copies fail from now on
    }
}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnSyncDone(void* data, wl_callback*, std::uint32_t) {
    *static_cast<bool*>(data) = true;
}

const wl_callback_listener kSyncListener = {OnSyncDone};

void ReleaseOutput(Impl::Output& output) {
    if (output.xdg != nullptr) {
        zxdg_output_v1_destroy(output.xdg);
    }
    if (output.proxy != nullptr) {
        if (output.version >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
            wl_output_release(output.proxy);
        } else {
            wl_output_destroy(output.proxy);
        }
    }
    output.xdg = nullptr;
    output.proxy = nullptr;
}

}  // namespace

void WlrScreencopyCapture::Impl::MarkLost() {
    if (connectionLost) {
        return;
    }
    connectionLost = true;
    const int error = wl_display_get_error(display);
    const char* reason = error != 0 ? std::strerror(error) : "";
    const std::string because = error != 0 ? std::string(": ") + reason : std::string();
    const std::string goOnLine = "Halovane lost the connection to the Wayland compositor \"" +
                                 displayName + "\"" + because + "; the screen is no longer read.";
    if (opened) {
        // The program ends here, as a Wayland program whose compositor went away does; without
        // the program's handler the source goes on, lost, reading black.
        ReportConnectionLoss("halovane: lost the connection to the Wayland compositor \"" +
                                 displayName + "\"" + because + ".",
                             goOnLine);
    } else {
        std::fprintf(stderr, "%s\n", goOnLine.c_str());
    }
    for (Zone& zone : zones) {
        zone.dirty = true;  // black from now on
    }
}

// Dispatches the compositor's events until `done()` holds, the wait limit has passed or the
// connection is lost. Used while opening only; reads only what the socket holds, never blocking
// past the deadline.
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

void WlrScreencopyCapture::Impl::ReadWithoutWaiting() {
    if (connectionLost) {
        return;
    }
    if (wl_display_dispatch_pending(display) < 0) {
        MarkLost();
        return;
    }
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) {
            MarkLost();
            return;
        }
    }
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        MarkLost();
        return;
    }
    pollfd poller{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&poller, 1, 0) > 0 && (poller.revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        if (wl_display_read_events(display) < 0) {
            MarkLost();
            return;
        }
    } else {
        wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0) {
        MarkLost();
    }
}

void WlrScreencopyCapture::Impl::ChooseOutput(const std::string& wanted) {
    choosing = false;
    unknownWanted.clear();
    outputNames.clear();
    for (const auto& candidate : outputs) {
        outputNames.push_back(candidate->name);
        const bool fits = wanted.empty()
                              ? candidate->positioned && candidate->x == 0 && candidate->y == 0
                              : candidate->name == wanted;
        if (fits && output == nullptr) {
            output = candidate.get();
        }
    }
    if (output == nullptr && wanted.empty() && !outputs.empty()) {
        output = outputs.front().get();
    }
    if (output == nullptr) {
        if (outputs.empty()) {
            problem = "The Wayland compositor has no output (screen) to read.";
        } else {
            unknownWanted = wanted;
        }
        return;
    }
    // The others are not read: let them go.
    for (auto& candidate : outputs) {
        if (candidate.get() != output) {
            ReleaseOutput(*candidate);
        }
    }
    std::erase_if(outputs, [this](const auto& candidate) { return candidate.get() != output; });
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
    if (slot.pool != nullptr) {
        slot.buffer = wl_shm_pool_create_buffer(slot.pool, 0, static_cast<std::int32_t>(width),
                                                static_cast<std::int32_t>(height),
                                                static_cast<std::int32_t>(stride), format);
    }
    if (slot.buffer == nullptr) {
        problem = "Cannot make a shared-memory buffer for screen copies.";
        ReleaseSlot(slot);
        return false;
    }
    slot.format = format;
    slot.width = width;
    slot.height = height;
    slot.stride = stride;
    return true;
}

void WlrScreencopyCapture::Impl::DestroyFrame(ScreencopyFrame& frame) {
    if (frame.proxy != nullptr) {
        zwlr_screencopy_frame_v1_destroy(frame.proxy);
    }
    frame = ScreencopyFrame{};
}

void WlrScreencopyCapture::Impl::DropFrame(std::array<ScreencopyFrame, 2>& pair, int& index) {
    if (index < 0) {
        return;
    }
    DestroyFrame(pair[static_cast<std::size_t>(index)]);
    index = -1;
}

void WlrScreencopyCapture::Impl::RequestFrame() {
    if (connectionLost || outputRemoved || listing >= 0) {
        return;
    }
    listing = copying == 0 ? 1 : 0;
    ScreencopyFrame& frame = frames[static_cast<std::size_t>(listing)];
    frame = ScreencopyFrame{};
    frame.owner = this;
    frame.proxy = zwlr_screencopy_manager_v1_capture_output(manager, 0, output->proxy);
    zwlr_screencopy_frame_v1_add_listener(frame.proxy, &kFrameListener, &frame);
}

bool WlrScreencopyCapture::Impl::StartCopy(bool withDamage) {
    ScreencopyFrame& frame = frames[static_cast<std::size_t>(listing)];
    if (frame.failed) {
        ++counts.failedCopies;
        problem = "The compositor refused to copy the screen.";
        DropFrame(listing);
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
        DropFrame(listing);
        return false;
    }
    // The copy goes into the slot the zones are not reading.
    const int slot = current == 0 ? 1 : 0;
    if (!PrepareSlot(slots[static_cast<std::size_t>(slot)], frame.format, frame.width, frame.height,
                     frame.stride)) {
        ++counts.failedCopies;
        DropFrame(listing);
        return false;
    }
    frame.slot = slot;
    frame.withDamage = withDamage && managerVersion >= 2;
    frame.transform = OutputTransformFromWayland(output->transform);
    wl_buffer* buffer = slots[static_cast<std::size_t>(slot)].buffer;
    if (frame.withDamage) {
        zwlr_screencopy_frame_v1_copy_with_damage(frame.proxy, buffer);
    } else {
        zwlr_screencopy_frame_v1_copy(frame.proxy, buffer);
    }
    copying = listing;
    listing = -1;
    if (ProbesActive()) {
        // The zones the probe found changed are copied again once this copy comes.
        for (Zone& zone : zones) {
            zone.awaiting = zone.awaiting || zone.stale;
            zone.stale = false;
        }
    }
    return true;
}

bool WlrScreencopyCapture::Impl::TakeCopy(bool& touchedZones) {
    touchedZones = false;
    if (copying < 0) {
        return false;
    }
    const ScreencopyFrame& frame = frames[static_cast<std::size_t>(copying)];
    if (frame.failed) {
        ++counts.failedCopies;
        problem = "The compositor could not copy the screen.";
        DropFrame(copying);
        return false;
    }
    if (!frame.ready) {
        return false;
    }
    // The previous picture's slot as it was, to tell a change of size from damage.
    const Slot previous = current >= 0 ? slots[static_cast<std::size_t>(current)] : Slot{};
    const OutputTransform previousTransform = currentTransform;
    current = frame.slot;
    currentInverted = (frame.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
    currentTransform = frame.transform;
    ++counts.snapshots;
    const Slot& now = slots[static_cast<std::size_t>(current)];
    const bool sameLayout = previous.buffer != nullptr && previous.width == now.width &&
                            previous.height == now.height && previousTransform == currentTransform;
    // What changed: the copy's own damage, or the probe's that this copy was asked for; with
    // neither (or a new layout), everything.
    const bool ownDamage = sameLayout && frame.withDamage && !frame.damageOverflow;
    const bool probed = sameLayout && !frame.withDamage && ProbesActive();
    if (ownDamage) {
        touchedZones = MarkDamagedZones(frame, now, &Zone::dirty);
    }
    for (Zone& zone : zones) {
        if (probed) {
            zone.dirty = zone.dirty || zone.awaiting;
        } else if (!ownDamage) {
            zone.dirty = true;
        }
        zone.awaiting = false;
    }
    DropFrame(copying);
    return true;
}

bool WlrScreencopyCapture::Impl::MarkDamagedZones(const ScreencopyFrame& frame, const Slot& slot,
                                                  bool Zone::*mark) {
    bool marked = false;
    for (Zone& zone : zones) {
        if (zone.pixels == nullptr || zone.*mark) {
            continue;
        }
        const BufferRect rect = SeenRectangleInBuffer(slot.width, slot.height, currentTransform,
                                                      zone.x, zone.y, zone.width, zone.height);
        // Rows stored bottom first: the damage may count rows either way; both are checked.
        BufferRect flipped = rect;
        flipped.y = slot.height - rect.y - rect.height;
        for (int i = 0; i < frame.damageCount && !(zone.*mark); ++i) {
            const BufferRect& damage = frame.damage[static_cast<std::size_t>(i)];
            zone.*mark = Overlap(Pixels(rect), Pixels(damage)) ||
                         (currentInverted && Overlap(Pixels(flipped), Pixels(damage)));
        }
        marked = marked || zone.*mark;
    }
    return marked;
}

void WlrScreencopyCapture::Impl::Pump() {
    ReadWithoutWaiting();
    if (connectionLost) {
        return;
    }
    bool copyTouchedZones = false;
    const bool tookCopy = TakeCopy(copyTouchedZones);
    const bool probesSawZones = TakeProbe();
    FollowZoneChanges(probesSawZones, tookCopy, copyTouchedZones);
    if (output->relaid) {
        // A new size or turn: a copy listed before has the old size, and the damage that
        // follows may not cover the whole new picture. The next copy is listed anew and whole;
        // the probe too, since its buffer may change size.
        output->relaid = false;
        wholeNext = true;
        DropFrame(listing);
        for (ScreencopyFrame& probe : probes) {
            DestroyFrame(probe);  // damage not yet sent stays for the next probe
        }
        for (Zone& zone : zones) {
            zone.stale = ProbesActive();
        }
    }
    if (copying < 0 && listing >= 0 && WholeCopyWanted()) {
        const ScreencopyFrame& next = frames[static_cast<std::size_t>(listing)];
        if ((next.listed || next.failed) && StartCopy(!wholeNext && !ProbesActive())) {
            wholeNext = false;
        }
    }
    StartProbe();
    if (copying >= 0 || std::any_of(probes.begin(), probes.end(),
                                    [](const ScreencopyFrame& probe) { return probe.slot >= 0; })) {
        ++counts.pendingTicks;
    }
    // The next copy is listed while this one is pending, so that its request can go out as
    // soon as this one is taken.
    RequestFrame();
    RequestProbe();
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        MarkLost();
    }
}

void WlrScreencopyCapture::Impl::FollowZoneChanges(bool probesSawZones, bool tookCopy,
                                                   bool copyTouchedZones) {
    if (learning == Learning::FromProbes) {
        zoneChangeTicks = (zoneChangeTicks << 1) | (probesSawZones ? 1u : 0u);
        if (std::popcount(zoneChangeTicks & 0xFFFFu) >= kBusyTicks) {
            // A probe answered but not yet read is lost with its damage: the first copy of the
            // busy spell is asked for without damage, so every zone is read from it.
            DestroyProbes();
            learning = Learning::BusySpell;
            wholeNext = true;
            quietCopies = 0;
            busyCopies = 0;
        }
    } else if (learning == Learning::BusySpell && copying < 0) {
        if (tookCopy) {
            quietCopies = copyTouchedZones ? 0 : quietCopies + 1;
            ++busyCopies;
        }
        if (quietCopies >= kQuietCopies || busyCopies >= kBusySpell) {
            // Taken just now, before the next copy is asked for: no copy with damage is under
            // way whose answer the probes could miss.
            learning = Learning::FromProbes;
            zoneChangeTicks = 0;
        }
    }
}

bool WlrScreencopyCapture::Impl::WholeCopyWanted() const {
    return !ProbesActive() || wholeNext ||
           std::any_of(zones.begin(), zones.end(), [](const Zone& zone) { return zone.stale; });
}

void WlrScreencopyCapture::Impl::RequestProbe() {
    if (!ProbesActive() || connectionLost || outputRemoved) {
        return;
    }
    for (ScreencopyFrame& probe : probes) {
        if (probe.proxy == nullptr) {
            probe.owner = this;
            probe.proxy = zwlr_screencopy_manager_v1_capture_output_region(
                manager, 0, output->proxy, 0, 0, 1, 1);
            zwlr_screencopy_frame_v1_add_listener(probe.proxy, &kFrameListener, &probe);
        }
    }
}

void WlrScreencopyCapture::Impl::StartProbe() {
    std::size_t pending = static_cast<std::size_t>(
        std::count_if(probes.begin(), probes.end(),
                      [](const ScreencopyFrame& probe) { return probe.slot >= 0; }));
    for (std::size_t i = 0; i < probes.size() && pending < kProbesPending; ++i) {
        ScreencopyFrame& probe = probes[i];
        if (probe.proxy == nullptr || probe.slot >= 0 || (!probe.listed && !probe.failed)) {
            continue;
        }
        if (probe.failed || !probe.shmOffered || OrderOf(probe.format) == ByteOrder::Unsupported ||
            !PrepareSlot(probeSlots[i], probe.format, probe.width, probe.height, probe.stride)) {
            LearnFromCopiesForGood();
            return;
        }
        probe.slot = kProbeCopySent;
        probe.withDamage = true;
        zwlr_screencopy_frame_v1_copy_with_damage(probe.proxy, probeSlots[i].buffer);
        ++pending;
    }
}

bool WlrScreencopyCapture::Impl::TakeProbe() {
    // Oldest first is not needed: each answer carries the damage since the one before.
    bool sawZones = false;
    for (ScreencopyFrame& probe : probes) {
        if (learning == Learning::FromCopies) {
            break;
        }
        if (probe.slot < 0) {
            continue;
        }
        if (probe.failed) {
            ++counts.failedCopies;
            LearnFromCopiesForGood();
            break;
        }
        if (probe.ready) {
            sawZones = TakeProbeDamage(probe) || sawZones;
            DestroyFrame(probe);
        }
    }
    return sawZones;
}

bool WlrScreencopyCapture::Impl::TakeProbeDamage(const ScreencopyFrame& probe) {
    ++counts.probes;
    if (learning == Learning::ProbeUntried) {
        // wlroots reports the damage of the whole output, and on the first copy of a client the
        // whole output: damage reaching past the probe's pixel says the probe sees everything.
        const bool beyond =
            std::any_of(probe.damage.begin(), probe.damage.begin() + probe.damageCount,
                        [&probe](const BufferRect& damage) {
                            return ReachesPast(Pixels(damage), probe.width, probe.height);
                        });
        learning = beyond || probe.damageOverflow ? Learning::FromProbes : Learning::FromCopies;
    }
    if (learning == Learning::FromCopies) {
        LearnFromCopiesForGood();
        return false;
    }
    if (probe.damageOverflow || current < 0) {
        for (Zone& zone : zones) {
            zone.stale = true;
        }
        return true;
    }
    return MarkDamagedZones(probe, slots[static_cast<std::size_t>(current)], &Zone::stale);
}

void WlrScreencopyCapture::Impl::DestroyProbes() {
    for (ScreencopyFrame& probe : probes) {
        DestroyFrame(probe);
    }
}

void WlrScreencopyCapture::Impl::LearnFromCopiesForGood() {
    learning = Learning::FromCopies;
    DestroyProbes();
    wholeNext = true;  // the damage of the next copy would start where the probe's left off
}

void WlrScreencopyCapture::Impl::CopyZone(Zone& zone, std::uint16_t x, std::uint16_t y) {
    DeliveredBuffer buffer;  // black once the compositor is gone
    bool swap = false;
    if (!connectionLost && current >= 0) {
        const Slot& slot = slots[static_cast<std::size_t>(current)];
        buffer = {slot.pixels, slot.width, slot.height, slot.stride, currentInverted};
        swap = OrderOf(slot.format) == ByteOrder::RedFirst;
    }
    CopySeenRectangle(buffer, currentTransform, swap, x, y,
                      {zone.pixels.get(), zone.width, zone.height});
    zone.copied = !connectionLost;
    zone.dirty = false;
    zone.x = x;
    zone.y = y;
    ++counts.zoneCopies;
}

WlrScreencopyCapture::WlrScreencopyCapture(WlrScreencopyOptions options)
    : options_(std::move(options)), impl_(std::make_unique<Impl>()) {}

WlrScreencopyCapture::~WlrScreencopyCapture() {
    Close();
}

void WlrScreencopyCapture::Open() {
    Open(options_);
}

void WlrScreencopyCapture::Impl::Connect(const WlrScreencopyOptions& options) {
    const char* name = options.displayName;
    if (name == nullptr) {
        name = std::getenv("WAYLAND_DISPLAY");
    }
    displayName = name != nullptr && name[0] != '\0' ? name : "wayland-0";
    waitLimitMs = std::max(options.openWaitLimitMs, 1);
    display = wl_display_connect(options.displayName);
    if (display == nullptr) {
        const std::string text = FormatText(
            "Cannot connect to the Wayland compositor \"%s\" to read the screen from. Start "
            "Halovane from within the graphical session (WAYLAND_DISPLAY and XDG_RUNTIME_DIR "
            "name the compositor's socket).",
            displayName.c_str());
        displayName.clear();
        throw std::runtime_error(text);
    }
}

bool WlrScreencopyCapture::Impl::LearnGlobalsAndOutputs() {
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, this);
    // The globals; then what the outputs tell of themselves.
    const bool answered = BoundedRoundTrip() == Wait::Done;
    if (answered && xdgManager != nullptr) {
        for (auto& entry : outputs) {
            entry->xdg = zxdg_output_manager_v1_get_xdg_output(xdgManager, entry->proxy);
            zxdg_output_v1_add_listener(entry->xdg, &kXdgOutputListener, entry.get());
        }
    }
    return answered && BoundedRoundTrip() == Wait::Done;
}

std::string WlrScreencopyCapture::Impl::TakeFirstCopy() {
    RequestFrame();
    if (listing < 0) {
        // Nothing was asked for: the connection broke or the output went away meanwhile.
        return outputRemoved ? "The monitor " + output->name + " was disconnected."
                             : "The Wayland compositor closed the connection.";
    }
    Wait wait = WaitFor([this] {
        const ScreencopyFrame& frame = frames[static_cast<std::size_t>(listing)];
        return frame.listed || frame.failed;
    });
    if (wait == Wait::Done && StartCopy(false)) {
        wait = WaitFor([this] {
            const ScreencopyFrame& frame = frames[static_cast<std::size_t>(copying)];
            return frame.ready || frame.failed;
        });
        bool touchedZones = false;
        if (wait == Wait::Done) {
            TakeCopy(touchedZones);
        }
    }
    if (current >= 0) {
        return {};
    }
    return wait == Wait::TimedOut
               ? FormatText("The compositor did not copy the screen within %d ms.", waitLimitMs)
               : problem;
}

void WlrScreencopyCapture::Impl::FinishOpening() {
    const Slot& first = slots[static_cast<std::size_t>(current)];
    const SeenSize seen = SeenPictureSize(first.width, first.height, currentTransform);
    openedSize = {seen.width, seen.height};
    output->relaid = false;  // its first mode and transform came before the first copy
    opened = true;
    // Damage probes need copies with damage; the first answer tells whether they can be used.
    learning = managerVersion >= 2 ? Learning::ProbeUntried : Learning::FromCopies;
    // Listed now, so that the first tick can send its copy request.
    RequestFrame();
    RequestProbe();
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        MarkLost();
    }
}

void WlrScreencopyCapture::Open(const WlrScreencopyOptions& options) {
    Close();
    Impl& impl = *impl_;
    impl.Connect(options);
    const bool answered = impl.LearnGlobalsAndOutputs();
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
    } else {
        impl.ChooseOutput(options.outputName);
        if (impl.output == nullptr && !impl.unknownWanted.empty()) {
            std::vector<std::string> names = std::move(impl.outputNames);
            std::string wanted = std::move(impl.unknownWanted);
            Close();
            throw UnknownMonitor(std::move(wanted), std::move(names));
        }
        if (impl.output == nullptr) {
            text = impl.problem;
        }
    }
    // The first copy, whole and waited for: it tells the picture's size.
    if (text.empty()) {
        text = impl.TakeFirstCopy();
    }
    if (!text.empty()) {
        Close();
        throw std::runtime_error(text);
    }
    impl.FinishOpening();
}

bool WlrScreencopyCapture::IsOpen() const {
    return impl_->display != nullptr;
}

bool WlrScreencopyCapture::ConnectionLost() const {
    return impl_->connectionLost;
}

std::string WlrScreencopyCapture::OutputName() const {
    return impl_->output != nullptr ? impl_->output->name : std::string();
}

halovane::ScreenSize WlrScreencopyCapture::Size() const {
    return impl_->openedSize;
}

WlrScreencopyCapture::Counts WlrScreencopyCapture::GetCounts() const {
    return impl_->counts;
}

bool WlrScreencopyCapture::ProbesDamage() const {
    return impl_->learning == Impl::Learning::FromProbes;
}

bool WlrScreencopyCapture::Lost() const {
    return impl_->outputRemoved || impl_->connectionLost;
}

std::string WlrScreencopyCapture::LostText() const {
    const Impl& impl = *impl_;
    if (impl.outputRemoved) {
        return FormatText("The monitor %s was disconnected.", OutputName().c_str());
    }
    if (impl.connectionLost) {
        return FormatText("Halovane lost the connection to the Wayland compositor \"%s\".",
                          impl.displayName.c_str());
    }
    return {};
}

void WlrScreencopyCapture::PrepareZone(int zone, std::uint16_t width, std::uint16_t height) {
    Impl& impl = *impl_;
    PrepareZoneForCore(zone, width, height, [&] {
        CheckZoneRequest(impl.display != nullptr, "the Wayland compositor is not connected.", zone,
                         width, height);
        Impl::Zone& entry = impl.zones[static_cast<std::size_t>(zone)];
        entry.copied = false;
        entry.dirty = true;
        // The probe's damage so far was checked against the zone's old rectangle: a new copy
        // makes sure its first reading is not older than that damage.
        entry.stale = impl.ProbesActive();
        entry.awaiting = false;
        entry.Make(zone, width, height);
    });
}

void WlrScreencopyCapture::BeginTick() {
    if (impl_->display != nullptr) {
        impl_->Pump();
    }
}

halovane::ZoneCapture WlrScreencopyCapture::CaptureZone(int zone, std::uint16_t x,
                                                        std::uint16_t y) {
    Impl& impl = *impl_;
    if (!IsZoneNumber(zone) || impl.zones[static_cast<std::size_t>(zone)].pixels == nullptr) {
        return kNoZonePixels;
    }
    Impl::Zone& entry = impl.zones[static_cast<std::size_t>(zone)];
    halovane::ZoneCapture capture = entry.Block();
    if (entry.copied && !entry.dirty && entry.x == x && entry.y == y) {
        capture.changed = false;  // the same pixels as at its last capture
    } else {
        impl.CopyZone(entry, x, y);
    }
    return capture;
}

void WlrScreencopyCapture::Close() {
    Impl& impl = *impl_;
    if (impl.display == nullptr) {
        return;
    }
    impl.DropFrame(impl.copying);
    impl.DropFrame(impl.listing);
    for (Impl::ScreencopyFrame& probe : impl.probes) {
        Impl::DestroyFrame(probe);
    }
    for (Impl::Slot& slot : impl.slots) {
        impl.ReleaseSlot(slot);
    }
    for (Impl::Slot& slot : impl.probeSlots) {
        impl.ReleaseSlot(slot);
    }
    for (Impl::Zone& zone : impl.zones) {
        zone = Impl::Zone{};
    }
    for (auto& output : impl.outputs) {
        ReleaseOutput(*output);
    }
    if (impl.xdgManager != nullptr) {
        zxdg_output_manager_v1_destroy(impl.xdgManager);
    }
    if (impl.manager != nullptr) {
        zwlr_screencopy_manager_v1_destroy(impl.manager);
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
