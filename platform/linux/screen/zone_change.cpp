/*
 * Two rectangle tests used by the damage checks, with all sums done in 64 bits.
 */
#include "platform/linux/screen/zone_change.h"

namespace halo::linux_layer {

bool Overlap(const DamageRect& a, const DamageRect& b) {
    return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 && a.x < b.x + b.width &&
           b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Only the right and bottom edges are tested, so a negative x or y never counts as reaching past.
bool ReachesPast(const DamageRect& rect, std::int64_t width, std::int64_t height) {
    return rect.x + rect.width > width || rect.y + rect.height > height;
}

}  // namespace halo::linux_layer
