#include "platform/linux/screen/wlroots/wlr_change_tracker.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#include "platform/linux/screen/zone_change.h"

namespace halo::linux_layer {

namespace {

DamageRect Pixels(const BufferRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

}  // namespace

void ScreencopyChangeTracker::Start(bool damageOffered) {
    learning_ = damageOffered ? Learning::ProbeUntried : Learning::FromCopies;
    wholeNext_ = false;
    zoneChangeTicks_ = 0;
    quietCopies_ = 0;
    busyCopies_ = 0;
}

void ScreencopyChangeTracker::ZoneMade(int zone, const halo::ZoneRect& place) {
    Zone& entry = zones_[static_cast<std::size_t>(zone)];
    entry = Zone{};
    entry.made = true;
    entry.change.rect = {place.X, place.Y, place.W, place.H};
    // The probe's damage so far was checked against the zone's old rectangle: a new copy makes
    // sure its first reading is not older than that damage.
    entry.stale = ProbesActive();
}

halo::ZoneRect ScreencopyChangeTracker::Place(int zone) const {
    const Zone& entry = zones_[static_cast<std::size_t>(zone)];
    const DamageRect& rect = entry.change.rect;
    return {static_cast<std::uint16_t>(rect.x), static_cast<std::uint16_t>(rect.y),
            static_cast<std::uint16_t>(rect.width), static_cast<std::uint16_t>(rect.height)};
}

bool ScreencopyChangeTracker::ZoneUnchanged(int zone) const {
    const Zone& entry = zones_[static_cast<std::size_t>(zone)];
    return entry.change.StillShown();
}

void ScreencopyChangeTracker::ZoneCopied(int zone, bool fromPicture) {
    Zone& entry = zones_[static_cast<std::size_t>(zone)];
    entry.change.read = fromPicture;
    entry.change.damaged = false;
}

void ScreencopyChangeTracker::AllDirty() {
    for (Zone& zone : zones_) {
        zone.change.damaged = true;
    }
}

bool ScreencopyChangeTracker::WholeCopyWanted() const {
    return !ProbesActive() || wholeNext_ ||
           std::any_of(zones_.begin(), zones_.end(), [](const Zone& zone) { return zone.stale; });
}

void ScreencopyChangeTracker::CopyAsked() {
    wholeNext_ = false;
    if (ProbesActive()) {
        // The zones the probe found changed are copied again once this copy comes.
        for (Zone& zone : zones_) {
            zone.awaiting = zone.awaiting || zone.stale;
            zone.stale = false;
        }
    }
}

bool ScreencopyChangeTracker::CopyTaken(bool sameLayout, bool withDamage, const CopyDamage& damage,
                                        const PictureLayout& layout) {
    // What changed: the copy's own damage, or the probe's that this copy was asked for; with
    // neither (or a new layout), everything.
    const bool ownDamage = sameLayout && withDamage && !damage.overflow;
    const bool probed = sameLayout && !withDamage && ProbesActive();
    bool touchedZones = false;
    if (ownDamage) {
        touchedZones = MarkDamaged(damage, layout, Mark::Damaged);
    }
    for (Zone& zone : zones_) {
        if (probed) {
            zone.change.damaged = zone.change.damaged || zone.awaiting;
        } else if (!ownDamage) {
            zone.change.damaged = true;
        }
        zone.awaiting = false;
    }
    return touchedZones;
}

ScreencopyChangeTracker::ProbeVerdict ScreencopyChangeTracker::ProbeAnswered(
    const CopyDamage& damage, std::uint32_t probeWidth, std::uint32_t probeHeight,
    const PictureLayout* layout) {
    if (learning_ == Learning::ProbeUntried) {
        // wlroots reports the damage of the whole output, and on the first copy of a client the
        // whole output: damage reaching past the probe's pixel says the probe sees everything.
        const bool beyond =
            std::any_of(damage.rects, damage.rects + damage.count, [&](const BufferRect& rect) {
                return ReachesPast(Pixels(rect), probeWidth, probeHeight);
            });
        learning_ = beyond || damage.overflow ? Learning::FromProbes : Learning::FromCopies;
    }
    if (learning_ == Learning::FromCopies) {
        GiveUpProbes();
        return ProbeVerdict::GiveUpProbes;
    }
    if (damage.overflow || layout == nullptr) {
        for (Zone& zone : zones_) {
            zone.stale = true;
        }
        return ProbeVerdict::ZonesChanged;
    }
    return MarkDamaged(damage, *layout, Mark::Stale) ? ProbeVerdict::ZonesChanged
                                                     : ProbeVerdict::ZonesStill;
}

void ScreencopyChangeTracker::GiveUpProbes() {
    learning_ = Learning::FromCopies;
    wholeNext_ = true;  // the damage of the next copy would start where the probe's left off
}

bool ScreencopyChangeTracker::FollowTick(bool probesSawZones, bool tookCopy, bool copyTouchedZones,
                                         bool copyPending) {
    if (learning_ == Learning::FromProbes) {
        zoneChangeTicks_ = (zoneChangeTicks_ << 1) | (probesSawZones ? 1u : 0u);
        if (std::popcount(zoneChangeTicks_ & 0xFFFFu) >= kBusyTicks) {
            // A probe answered but not yet read is lost with its damage: the first copy of the
            // busy spell is asked for without damage, so every zone is read from it.
            learning_ = Learning::BusySpell;
            wholeNext_ = true;
            quietCopies_ = 0;
            busyCopies_ = 0;
            return true;
        }
    } else if (learning_ == Learning::BusySpell && !copyPending) {
        if (tookCopy) {
            quietCopies_ = copyTouchedZones ? 0 : quietCopies_ + 1;
            ++busyCopies_;
        }
        if (quietCopies_ >= kQuietCopies || busyCopies_ >= kBusySpell) {
            // Taken just now, before the next copy is asked for: no copy with damage is under
            // way whose answer the probes could miss.
            learning_ = Learning::FromProbes;
            zoneChangeTicks_ = 0;
        }
    }
    return false;
}

void ScreencopyChangeTracker::Relaid() {
    wholeNext_ = true;
    for (Zone& zone : zones_) {
        zone.stale = ProbesActive();
    }
}

bool ScreencopyChangeTracker::MarkDamaged(const CopyDamage& damage, const PictureLayout& layout,
                                          Mark mark) {
    bool marked = false;
    for (Zone& zone : zones_) {
        bool& flag = MarkOf(zone, mark);
        if (!zone.made || flag) {
            continue;
        }
        const DamageRect& place = zone.change.rect;
        const BufferRect rect = SeenRectangleInBuffer(
            layout.width, layout.height, layout.transform, static_cast<std::uint16_t>(place.x),
            static_cast<std::uint16_t>(place.y), static_cast<std::uint16_t>(place.width),
            static_cast<std::uint16_t>(place.height));
        // Rows stored bottom first: the damage may count rows either way; both are checked.
        BufferRect flipped = rect;
        flipped.y = layout.height - rect.y - rect.height;
        for (int i = 0; i < damage.count && !flag; ++i) {
            const DamageRect touched = Pixels(damage.rects[i]);
            flag = Overlap(Pixels(rect), touched) ||
                   (layout.inverted && Overlap(Pixels(flipped), touched));
        }
        marked = marked || flag;
    }
    return marked;
}

}  // namespace halo::linux_layer
