// The whole-output screen copies of WlrScreencopyCapture: the ScreencopyFrame events, asking
// for the next copy, sending its copy request into the slot the zones are not reading, taking a
// copy that came, the pump that runs all of it at the start of each tick, and the news the event
// loop brings between ticks.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "platform/linux/screen/format_text.h"
#include "platform/linux/screen/wlroots/wlr_screencopy_impl.h"

namespace halo::linux_layer {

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

}  // namespace

const zwlr_screencopy_frame_v1_listener kFrameListener = {
    OnFrameBuffer, OnFrameFlags,  OnFrameReady,     OnFrameFailed,
    OnFrameDamage, OnFrameDmabuf, OnFrameBufferDone};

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
    changes.CopyAsked();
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
    touchedZones = changes.CopyTaken(sameLayout, frame.withDamage, DamageOf(frame),
                                     {now.width, now.height, currentTransform, currentInverted});
    DropFrame(copying);
    return true;
}

void WlrScreencopyCapture::Impl::Pump() {
    ReadWithoutWaiting();
    if (connectionLost) {
        return;
    }
    bool copyTouchedZones = false;
    const bool tookCopy = TakeCopy(copyTouchedZones);
    const bool probesSawZones = TakeProbe() || probesSawZonesBetween;
    probesSawZonesBetween = false;
    if (changes.FollowTick(probesSawZones, tookCopy, copyTouchedZones, copying >= 0)) {
        DestroyProbes();
    }
    if (output->relaid) {
        // A new size or turn: a copy listed before has the old size, and the damage that
        // follows may not cover the whole new picture. The next copy is listed anew and whole;
        // the probe too, since its buffer may change size.
        output->relaid = false;
        changes.Relaid();
        DropFrame(listing);
        for (ScreencopyFrame& probe : probes) {
            DestroyFrame(probe);  // damage not yet sent stays for the next probe
        }
    }
    StartWantedCopy();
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

void WlrScreencopyCapture::Impl::StartWantedCopy() {
    if (copying < 0 && listing >= 0 && changes.WholeCopyWanted() &&
        CopyTooSoonBy() <= std::chrono::steady_clock::duration::zero()) {
        const ScreencopyFrame& next = frames[static_cast<std::size_t>(listing)];
        if (next.listed || next.failed) {
            if (StartCopy(changes.CopyWithDamage())) {
                lastCopyAsked = std::chrono::steady_clock::now();
            }
        }
    }
}

std::chrono::steady_clock::duration WlrScreencopyCapture::Impl::CopyTooSoonBy() const {
    // Spaced only while the probes follow the damage: that is when copies are asked between
    // ticks. Copies asked every tick (the screen moving everywhere) are spaced by the ticks.
    if (copyPeriod.count() == 0 || changes.Learns() != Learning::FromProbes) {
        return std::chrono::steady_clock::duration::zero();
    }
    return lastCopyAsked + copyPeriod - std::chrono::steady_clock::now();
}

int WlrScreencopyCapture::Impl::MsUntilCopyMayGo() const {
    if (!WantsWatch() || copying >= 0 || listing < 0 || !changes.WholeCopyWanted()) {
        return -1;
    }
    const auto wait = CopyTooSoonBy();
    if (wait <= std::chrono::steady_clock::duration::zero()) {
        return -1;  // it may go now: it waits for the next frame to be listed, news to come
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(ms, 1));
}

bool WlrScreencopyCapture::Impl::WantsWatch() const {
    return display != nullptr && !connectionLost && !outputRemoved &&
           changes.Learns() == Learning::FromProbes;
}

WatchNews WlrScreencopyCapture::Impl::TakeNewsBetweenTicks() {
    ReadWithoutWaiting();
    if (connectionLost || changes.Learns() != Learning::FromProbes) {
        return WatchNews::Nothing;
    }
    // The probes' damage marks the zones it touched; the copy it calls for goes out now rather
    // than at the next tick. The probes' count of busy ticks and the output's relayout stay the
    // tick's business, as does taking the copy that landed.
    probesSawZonesBetween = TakeProbe() || probesSawZonesBetween;
    if (!output->relaid) {
        StartWantedCopy();
    }
    StartProbe();
    RequestFrame();
    RequestProbe();
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        MarkLost();
        return WatchNews::Nothing;
    }
    const bool landed = copying >= 0 && (frames[static_cast<std::size_t>(copying)].ready ||
                                         frames[static_cast<std::size_t>(copying)].failed);
    return landed ? WatchNews::PictureWaiting : WatchNews::Nothing;
}

}  // namespace halo::linux_layer
