#pragma once
// Telling by damage whether a zone picture still shows its zone, the same way for every Linux
// source: the X server's damage events, a wlroots compositor's screen-copy damage and the damage
// regions of PipeWire's video buffers all name rectangles of pixels, and a zone is read again only
// when one of them touched the rectangle it was last read from.
//
// Rectangles are kept in 64 bits: a source's corners and sizes come as 32-bit numbers, signed or
// not, from another process, and their sums must not wrap.

#include <cstdint>

namespace halo::linux_layer {

// A rectangle of pixels as damage names it (and a zone's reading that damage is checked
// against). Not the editor's halozones::PixelRect, whose sides are the zones' own.
struct DamageRect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// Whether the two rectangles share a pixel; an empty one (no width or height) shares none.
bool Overlap(const DamageRect& a, const DamageRect& b);

// Whether `rect` reaches past the right or the bottom edge of a width x height area at 0, 0.
bool ReachesPast(const DamageRect& rect, std::int64_t width, std::int64_t height);

// One zone's change record: the rectangle its zone picture was last read from and whether
// damage touched it since.
struct ZoneChange {
    // The zone picture holds a complete reading of `rect`.
    bool read = false;
    // Damage touched `rect` since it was read (or the reading is under way).
    bool damaged = true;
    DamageRect rect;

    // Marks the record damaged when `damage` touches its rectangle; true when it does.
    bool Note(const DamageRect& damage) {
        damaged = damaged || Overlap(rect, damage);
        return damaged;
    }
    // Notes a reading of `where` asked for now: whatever is drawn over it from now on is damage.
    void Reading(const DamageRect& where) {
        read = false;
        damaged = false;
        rect = where;
    }
    // Notes a complete reading of `where` made now (a source that reads its own picture at
    // once rather than asking a server for it).
    void Read(const DamageRect& where) {
        Reading(where);
        read = true;
    }
    // Whether the zone picture still shows its rectangle: read completely and not damaged since.
    bool StillShown() const { return read && !damaged; }
};

}  // namespace halo::linux_layer
