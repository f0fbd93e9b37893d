// light_trace: one zone's red value as Halovane sends it, tick by tick, for a scripted film
// scene, with smoothing off and with the time constant given (default 150 ms).
//
//   light_trace [TAU_MS]
//
// Prints a header line and then "t_ms target off on" per 20 ms tick. The scene: dark, then at
// 200 ms the zone brightens to 200 while the rest of the screen stays (a slow change, no cut);
// capture noise of one step from 400 ms; a one-frame flash to 255 at 900 ms; at 1400 ms a cut,
// every zone to a new colour (the zone to 40); at 2200 ms a fade down over half a second.

#include <cstdio>
#include <cstdlib>

#include "halovane/colour_smoothing.h"
#include "halovane/zone_layout.h"

namespace {

constexpr int kTickMs = 20;
constexpr int kEndMs = 3000;

// The zone's red target at time t, and the other zones' (which change only at the cut).
int Target(int t) {
    if (t < 200) {
        return 10;
    }
    if (t == 900) {
        return 255;
    }
    if (t < 1400) {
        return 200 + ((t >= 400 && (t / kTickMs) % 2 == 0) ? 1 : 0);
    }
    if (t < 2200) {
        return 40;
    }
    if (t < 2700) {
        return 40 - (40 * (t - 2200)) / 500;
    }
    return 0;
}

int OtherZones(int t) {
    return t < 1400 ? 120 : 10;
}

}  // namespace

int main(int argc, char** argv) {
    const int tau = argc > 1 ? std::atoi(argv[1]) : 150;
    if (tau <= 0 || tau > 2000) {
        std::fprintf(stderr, "usage: light_trace [TAU_MS 1..2000]\n");
        return 2;
    }
    halo::ColourSmoothing smoothing;
    smoothing.SetTimeConstant(static_cast<std::uint16_t>(tau));
    std::printf("t_ms target off on%d\n", tau);
    for (int t = 0; t <= kEndMs; t += kTickMs) {
        const auto target = static_cast<std::uint8_t>(Target(t));
        smoothing.SetTarget(0, {target, 0, 0});
        const auto other = static_cast<std::uint8_t>(OtherZones(t));
        for (std::size_t zone = 1; zone < halo::ZoneCount; ++zone) {
            smoothing.SetTarget(zone, {other, other, other});
        }
        smoothing.Advance(t == 0 ? 0.0 : kTickMs);
        std::printf("%d %d %d %d\n", t, target, target, smoothing.Output(0).red);
    }
    return 0;
}
