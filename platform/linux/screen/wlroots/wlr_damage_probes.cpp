// The damage probes of WlrScreencopyCapture: one-pixel copies with damage whose answers say where
// the output changed, asked for, sent and taken; what their damage means for the zones is the
// change tracker's (wlr_change_tracker.h).

#include <algorithm>
#include <cstddef>

#include "platform/linux/screen/wlroots/wlr_screencopy_impl.h"

namespace halo::linux_layer {

PictureLayout WlrScreencopyCapture::Impl::CurrentLayout() const {
    const Slot& slot = slots[static_cast<std::size_t>(current)];
    return {slot.width, slot.height, currentTransform, currentInverted};
}

// The newest picture's layout: its slot's size, with the transform and row order of the copy that
// filled it. It reads slots[current] unchecked, so callers need current >= 0.
void WlrScreencopyCapture::Impl::RequestProbe() {
    // Once the probes are given up, the connection is lost or the output is unplugged, nothing is
    // listed.
    if (!ProbesActive() || connectionLost || outputRemoved) {
        return;
    }
    // Lists a one-pixel copy of the output's corner (0,0, 1x1) in every probe entry that has no
    // frame. An entry still holding a frame is left alone, so its answer is not lost.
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
        // Skips entries with no frame, with a copy already sent, or whose buffer events have not
        // all come yet. A failed entry is let through so that it ends the probes below.
        if (probe.proxy == nullptr || probe.slot >= 0 || (!probe.listed && !probe.failed)) {
            continue;
        }
        // Any probe the compositor refuses, or cannot fill in shared memory of a known format,
        // ends the probes for good.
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
        // Stops once the tracker learns from copies, as after a failure here.
        if (changes.Learns() == Learning::FromCopies) {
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
            // TakeProbeDamage runs first, so every ready answer is handed over even after one saw
            // zones. The entry is then emptied, so RequestProbe lists a new probe in it.
            sawZones = TakeProbeDamage(probe) || sawZones;
            DestroyFrame(probe);
        }
    }
    return sawZones;
}

bool WlrScreencopyCapture::Impl::TakeProbeDamage(const ScreencopyFrame& probe) {
    ++counts.probes;
    const PictureLayout layout = current >= 0 ? CurrentLayout() : PictureLayout{};
    const ScreencopyChangeTracker::ProbeVerdict verdict = changes.ProbeAnswered(
        DamageOf(probe), probe.width, probe.height, current >= 0 ? &layout : nullptr);
    if (verdict == ScreencopyChangeTracker::ProbeVerdict::GiveUpProbes) {
        DestroyProbes();
    }
    return verdict == ScreencopyChangeTracker::ProbeVerdict::ZonesChanged;
}

void WlrScreencopyCapture::Impl::DestroyProbes() {
    for (ScreencopyFrame& probe : probes) {
        DestroyFrame(probe);
    }
}

void WlrScreencopyCapture::Impl::LearnFromCopiesForGood() {
    changes.GiveUpProbes();
    DestroyProbes();
}

}  // namespace halo::linux_layer
