// Where damage decides what WlrScreencopyCapture copies: the damage probes (one-pixel copies with
// damage whose answers say where the output changed), marking the zones a copy's or a probe's
// damage touched, whether a whole copy is wanted, and the busy spell of whole copies while the
// zones change on nearly every tick.

#include <algorithm>
#include <bit>
#include <cstddef>

#include "platform/linux/screen/wlr_screencopy_impl.h"

namespace halo::linux_layer {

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

}  // namespace halo::linux_layer
