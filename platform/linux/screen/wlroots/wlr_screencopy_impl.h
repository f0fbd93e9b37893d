#pragma once
// The state behind WlrScreencopyCapture, shared by the files that each hold one of its jobs:
//   wlr_connection.cpp     the Wayland connection, its globals and the bounded round trips;
//   wlr_outputs.cpp        the outputs (wl_output, xdg_output) and choosing the one read;
//   wlr_shm_slots.cpp      the shared-memory buffers the compositor copies into;
//   wlr_screen_copies.cpp  asking for whole-output screen copies and taking them, each tick;
//   wlr_damage_probes.cpp  the damage probes and the busy spell: where damage decides which
//                          zones to copy and when a whole copy is asked for;
//   wlr_screencopy_capture.cpp  the ScreenCapture itself: opening, the zones, closing.
// Private to those files (and their tests): it includes the Wayland headers that the public
// header keeps out. The wlroots source's library alone defines HALO_WLROOTS_SOURCE_PRIVATE.
#ifndef HALO_WLROOTS_SOURCE_PRIVATE
#error "wlr_screencopy_impl.h is private to the wlroots source (platform/linux/screen/wlroots)"
#endif

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wayland-client.h>

// Generated at build time by wayland-scanner from protocols/wlr-screencopy-unstable-v1.xml and
// wayland-protocols' xdg-output-unstable-v1.xml.
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include "platform/linux/screen/output_transform.h"
#include "platform/linux/screen/wlroots/wlr_change_tracker.h"
#include "platform/linux/screen/wlroots/wlr_screencopy_capture.h"
#include "platform/linux/screen/zone_change.h"
#include "platform/linux/screen/zone_image.h"

namespace halo::linux_layer {

// The versions this code speaks: wl_output 4 names the output (2 and 3 do not, xdg-output 2
// does); screencopy 2 brings copies with damage, 3 ends the list of buffer kinds with
// buffer_done.
inline constexpr std::uint32_t kOutputVersion = 4;
inline constexpr std::uint32_t kXdgOutputVersion = 3;
inline constexpr std::uint32_t kScreencopyVersion = 3;

// How many damage rectangles one copy keeps; more make the whole output count as damaged.
// (wlroots sends one: the box around everything that changed.)
inline constexpr int kMaxDamage = 16;

// The slot number a damage probe's ScreencopyFrame carries once its copy request went out (it
// has a buffer of its own, not one of the two whole-output slots): the probe is pending.
inline constexpr int kProbeCopySent = 2;

// Damage probes kept, and how many of them have their copy asked for at a time: enough that
// the output's frames between two ticks (two at 60 Hz, three at 144 Hz, with 20 ms ticks) do not
// use them all up before the next tick sends more.
inline constexpr std::size_t kProbes = 6;
inline constexpr std::size_t kProbesPending = 4;

// How a wl_shm format lays out its 4 bytes per pixel in memory, if this code reads it.
enum class ByteOrder { Unsupported, BlueFirst, RedFirst };

inline ByteOrder OrderOf(std::uint32_t format) {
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

    // One zone's image; what it last read and whether that changed is the tracker's.
    using Zone = ZoneImage;
    using Learning = ScreencopyChangeTracker::Learning;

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
    // What damage says about the zones and how changes are learnt (no Wayland in it).
    ScreencopyChangeTracker changes;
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
    // Probes answered between ticks found a zone changed: counted for the next tick.
    bool probesSawZonesBetween = false;
    // Whole copies asked while the probes follow the damage are at least this far apart (the
    // tick period; zero: no spacing), counted from the last one asked.
    std::chrono::milliseconds copyPeriod{0};
    std::chrono::steady_clock::time_point lastCopyAsked{};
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
    Wait WaitFor(const std::function<bool()>& done);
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
    // Between ticks, when the connection has something to read or a copy may go: takes the
    // probes' answers and, when their damage touched a zone, asks for the whole copy at once;
    // PictureWaiting when a whole copy landed, for a tick to take now.
    WatchNews TakeNewsBetweenTicks();
    // Whether the event loop is to watch the connection until the next tick: the probes tell
    // what changed.
    bool WantsWatch() const;
    // Asks for a whole copy when one is wanted, no copy is under way, the next is listed and,
    // while the probes follow the damage, a period has passed since the last one was asked.
    void StartWantedCopy();
    // Milliseconds until a wanted copy may be asked (at least 1), -1 when none waits for that.
    int MsUntilCopyMayGo() const;
    // How long a copy asked now would come too soon (zero or less: it may go).
    std::chrono::steady_clock::duration CopyTooSoonBy() const;
    bool ProbesActive() const { return changes.ProbesActive(); }
    // The damage of a copy, and the newest picture's layout, for the tracker.
    static CopyDamage DamageOf(const ScreencopyFrame& frame) {
        return {frame.damage.data(), frame.damageCount, frame.damageOverflow};
    }
    PictureLayout CurrentLayout() const;
    void DestroyProbes();
    // The damage probe: asked for, its copy request sent, its answer taken.
    void RequestProbe();
    void StartProbe();
    // Takes the probes' answers; true when their damage touched a zone.
    bool TakeProbe();
    bool TakeProbeDamage(const ScreencopyFrame& probe);
    // Leaves the probe for whole copies with damage, after a failed or unsuitable probe.
    void LearnFromCopiesForGood();
    // Copies the zone's rectangle, at its place, out of the newest copy into its image.
    void CopyZone(int zone);
};

// The listeners and helpers more than one of the files use.
extern const zwlr_screencopy_frame_v1_listener kFrameListener;
extern const wl_output_listener kOutputListener;
extern const zxdg_output_v1_listener kXdgOutputListener;
void ReleaseOutput(WlrScreencopyCapture::Impl::Output& output);

}  // namespace halo::linux_layer
