#pragma once
// Smoothing of the zones' colours over time, before the user's adjustments. Each zone's value
// moves toward its newest colour (its target) by the real time since the previous frame:
//   value += (target - value) * (1 - e^(-elapsed / tau))
// kept in more precision than bytes, so that a slow fade keeps moving. Three rules keep it
// true to the picture:
//   - a cut jumps: when at least half of the zones given a target in a frame changed by
//     kCutStep or more in some channel since their previous target, every zone takes its
//     target at once;
//   - a value within half a step of its target is the target: no stopping one short, and a
//     target that alternates by one step (capture noise, dithering) gives a steady output;
//   - a zone's first target is taken as it is.
// Nothing allocates: the state is one fixed record per zone.

#include <array>
#include <cstdint>

#include "halovane/colour_pipeline.h"
#include "halovane/zone_layout.h"

namespace halo {

class ColourSmoothing {
  public:
    static constexpr int kCutStep = 64;

    // The time constant in milliseconds; 0 turns smoothing off. Forgets every zone.
    void SetTimeConstant(std::uint16_t milliseconds);
    bool On() const { return tauMs_ != 0; }
    // Forgets every zone: each one's next target is taken as it is.
    void Reset();

    // Gives `zone` its newest colour for the frame being made.
    void SetTarget(std::size_t zone, ChannelAverages target);
    // Moves every zone given a target since the previous Advance toward it, by `elapsedMs`
    // milliseconds (or straight to it on a cut).
    void Advance(double elapsedMs);
    // The zone's colour to send, to the nearest byte.
    ChannelAverages Output(std::size_t zone) const { return zones_[zone].output; }
    // Whether the last Advance was a cut.
    bool Cut() const { return cut_; }

  private:
    struct Zone {
        std::array<double, 3> value{};
        ChannelAverages target{};
        ChannelAverages previousTarget{};
        ChannelAverages output{};
        bool hasValue = false;
        bool targeted = false;
        bool settled = false;  // the value is its target, exactly
    };

    // Whether every zone given a target is settled on it and its target did not change.
    bool Still() const;

    std::uint16_t tauMs_ = 0;
    bool cut_ = false;
    std::array<Zone, ZoneCount> zones_{};
};

}  // namespace halo
