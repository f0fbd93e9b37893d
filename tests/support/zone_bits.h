#pragma once
// A set of zone numbers as bits (zone n is bit n), for tables of which zones a change touches.

#include <initializer_list>

namespace halo::testing {

constexpr unsigned Zones(std::initializer_list<int> zones) {
    unsigned bits = 0;
    for (int zone : zones) {
        bits |= 1u << zone;
    }
    return bits;
}

}  // namespace halo::testing
