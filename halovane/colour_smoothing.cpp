/*
 * Smooths each zone's colour toward its newest target over real time. SetTarget stores a target
 * and marks the zone; Advance then moves only the marked zones, clears the marks and fixes each
 * one's byte output, so a frame's targets must all be set before its Advance. Still lets Advance
 * skip a frame in which every marked zone already sits exactly on an unchanged target.
 * SetTimeConstant and Reset clear all zone state, so each zone's next target is taken as it is.
 */
#include "halovane/colour_smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace halo {

namespace {

std::array<int, 3> Channels(ChannelAverages colour) {
    return {colour.red, colour.green, colour.blue};
}

bool SameColour(ChannelAverages a, ChannelAverages b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

bool ChangedByCutStep(ChannelAverages from, ChannelAverages to) {
    const std::array<int, 3> a = Channels(from);
    const std::array<int, 3> b = Channels(to);
    for (std::size_t c = 0; c < 3; ++c) {
        // A difference of 64 or more in any one channel counts, e.g. red 10 to 74.
        if (std::abs(a[c] - b[c]) >= ColourSmoothing::kCutStep) {
            return true;
        }
    }
    return false;
}

}  // namespace

void ColourSmoothing::SetTimeConstant(std::uint16_t milliseconds) {
    tauMs_ = milliseconds;
    Reset();
}

void ColourSmoothing::Reset() {
    zones_.fill(Zone{});
    cut_ = false;
}

void ColourSmoothing::SetTarget(std::size_t zone, ChannelAverages target) {
    zones_[zone].target = target;
    zones_[zone].targeted = true;
}

bool ColourSmoothing::Still() const {
    for (const Zone& zone : zones_) {
        // With no zone marked this returns true, so Advance only clears flags.
        if (zone.targeted && !(zone.settled && SameColour(zone.target, zone.previousTarget))) {
            return false;
        }
    }
    return true;
}

void ColourSmoothing::Advance(double elapsedMs) {
    if (Still()) {
        // Every zone is at its colour and its colour stayed: nothing moves (a still screen).
        for (Zone& zone : zones_) {
            zone.targeted = false;
        }
        cut_ = false;
        return;
    }
    int given = 0;
    int changed = 0;
    for (const Zone& zone : zones_) {
        if (zone.targeted) {
            ++given;
            // A zone with no earlier value has no previous target to compare, so it never counts
            // as changed.
            changed += zone.hasValue && ChangedByCutStep(zone.previousTarget, zone.target) ? 1 : 0;
        }
    }
    // Example: 5 zones given, 3 changed gives 6 >= 5, a cut; 2 changed gives 4 < 5, no cut.
    cut_ = changed > 0 && 2 * changed >= given;
    // Elapsed equal to tau gives a step of about 0.632. A negative elapsed time is clamped to 0,
    // so the step is 0.
    const double step = tauMs_ == 0 ? 1.0 : 1.0 - std::exp(-std::max(elapsedMs, 0.0) / tauMs_);
    for (Zone& zone : zones_) {
        if (!zone.targeted) {
            continue;
        }
        zone.targeted = false;
        const std::array<int, 3> target = Channels(zone.target);
        std::array<int, 3> output{};
        for (std::size_t c = 0; c < 3; ++c) {
            double& value = zone.value[c];
            if (!zone.hasValue || cut_) {
                value = target[c];
            } else {
                value += (target[c] - value) * step;
                if (std::abs(value - target[c]) <= 0.5) {
                    value = target[c];
                }
            }
            output[c] = static_cast<int>(std::lround(value));
        }
        zone.output = {static_cast<std::uint8_t>(output[0]), static_cast<std::uint8_t>(output[1]),
                       static_cast<std::uint8_t>(output[2])};
        zone.previousTarget = zone.target;
        zone.hasValue = true;
        zone.settled = zone.value == std::array<double, 3>{static_cast<double>(target[0]),
                                                           static_cast<double>(target[1]),
                                                           static_cast<double>(target[2])};
    }
}

}  // namespace halo
