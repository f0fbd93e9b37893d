#pragma once
// What a wlroots screen-copy source decides from damage, with no Wayland in it: which zones must
// be copied again from the newest picture, whether a whole-output copy is wanted this tick and
// whether it is asked for with damage, and how changes are learnt:
//   ProbeUntried  until the first damage probe's answer says whether the compositor reports the
//                 damage of the whole output to a one-pixel copy (wlroots does);
//   FromProbes    the probes' damage says which zones changed; a whole copy is asked for only
//                 when one did;
//   BusySpell     while the zones change on nearly every tick (kBusyTicks of the last 16), whole
//                 copies with damage alone, until kQuietCopies copies in a row miss the zones or
//                 kBusySpell copies were taken;
//   FromCopies    for good: whole copies with damage on every tick (no probes offered, refused,
//                 or answering with their own pixel only).
// A zone's marks: its change record (zone_change.h, the one every source keeps: read, and
// damaged once the newest picture holds a change of its rectangle), and two of the probes' own:
// stale while a probe reported a change no whole copy was asked for since; awaiting while the
// copy asked for after it is under way.

#include <array>
#include <cstdint>

#include "halovane/zone_layout.h"
#include "platform/linux/screen/output_transform.h"
#include "platform/linux/screen/zone_change.h"

namespace halo::linux_layer {

inline constexpr int kBusyTicks = 12;
inline constexpr int kQuietCopies = 8;
inline constexpr int kBusySpell = 100;

// The damage rectangles a screen copy (or a probe) came with, in buffer pixels.
struct CopyDamage {
    const BufferRect* rects = nullptr;
    int count = 0;
    bool overflow = false;  // more than were kept: the whole output counts as damaged
};

// How the newest picture lies in its buffer.
struct PictureLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    OutputTransform transform = OutputTransform::Normal;
    bool inverted = false;  // rows stored bottom first
};

class ScreencopyChangeTracker {
  public:
    enum class Learning { ProbeUntried, FromProbes, BusySpell, FromCopies };
    enum class ProbeVerdict { ZonesChanged, ZonesStill, GiveUpProbes };

    // A source just opened: with copies with damage offered, the probes are tried first.
    void Start(bool damageOffered);
    Learning Learns() const { return learning_; }
    bool ProbesActive() const {
        return learning_ == Learning::ProbeUntried || learning_ == Learning::FromProbes;
    }

    // A zone made (again) for the rectangle `place` of the output as the user sees it: read
    // afresh at its next capture, and from then on damage is checked against that place.
    void ZoneMade(int zone, const halo::ZoneRect& place);
    void ForgetZones() { zones_.fill(Zone{}); }
    // The zone's place, from ZoneMade.
    halo::ZoneRect Place(int zone) const;
    // Whether the zone's picture still shows its rectangle: copied before, and not damaged
    // since.
    bool ZoneUnchanged(int zone) const;
    // The zone was copied; `fromPicture` false when it was made black (no picture).
    void ZoneCopied(int zone, bool fromPicture);
    // Every zone is copied again (black once the compositor is gone).
    void AllDirty();

    // Whether a whole-output copy is wanted this tick, and whether it is asked for with damage.
    bool WholeCopyWanted() const;
    bool CopyWithDamage() const { return !wholeNext_ && !ProbesActive(); }
    // A whole copy was asked for.
    void CopyAsked();
    // A whole copy came: `sameLayout` when the picture kept its size and transform, `withDamage`
    // when it was asked for with damage. True when its own damage touched a zone.
    bool CopyTaken(bool sameLayout, bool withDamage, const CopyDamage& damage,
                   const PictureLayout& layout);
    // A probe of probeWidth x probeHeight pixels answered; `layout` is the newest picture's, or
    // nullptr when there is none yet.
    ProbeVerdict ProbeAnswered(const CopyDamage& damage, std::uint32_t probeWidth,
                               std::uint32_t probeHeight, const PictureLayout* layout);
    // The probes failed or cannot be used: whole copies with damage from now on.
    void GiveUpProbes();
    // The end of a tick's pump: between the probes and a busy spell by how often the zones
    // change. True when the probes must be let go of (a busy spell begins).
    bool FollowTick(bool probesSawZones, bool tookCopy, bool copyTouchedZones, bool copyPending);
    // The output's size or transform changed: the next copy is whole, and the probes' damage
    // so far counts for nothing.
    void Relaid();

  private:
    struct Zone {
        bool made = false;
        // The rectangle is the zone's place on the output as the user sees it; `read` says the
        // zone's picture holds a copy from a picture, `damaged` that a newer picture changed it.
        ZoneChange change;
        bool stale = false;
        bool awaiting = false;
    };

    // Which mark the damage sets: the record's `damaged` (the newest picture holds the change),
    // or `stale` (a probe saw it; no whole copy holds it yet).
    enum class Mark { Damaged, Stale };
    static bool& MarkOf(Zone& zone, Mark mark) {
        return mark == Mark::Damaged ? zone.change.damaged : zone.stale;
    }
    // Sets the mark of the zones the damage touches; true when it marked one.
    bool MarkDamaged(const CopyDamage& damage, const PictureLayout& layout, Mark mark);

    Learning learning_ = Learning::FromCopies;
    bool wholeNext_ = false;  // the next copy is asked for without damage
    // One bit per tick, newest lowest: whether the probes found a zone changed then.
    std::uint32_t zoneChangeTicks_ = 0;
    int quietCopies_ = 0;  // BusySpell: whole copies in a row whose damage missed every zone
    int busyCopies_ = 0;   // BusySpell: whole copies taken so far
    std::array<Zone, halo::ZoneCount> zones_{};
};

}  // namespace halo::linux_layer
