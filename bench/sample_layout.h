#pragma once
// The zones, frame length and adjustments that Halovane's start-up takes from a settings file,
// computed with the core's own code (settings lookup, zone layout) for a given screen size. The
// Linux benchmarks use it to measure the capture of exactly the zones the program captures.

#include <array>
#include <cstdint>
#include <string>

#include "halovane/colour_pipeline.h"
#include "halovane/zone_layout.h"
#include "link/frame_format.h"

namespace halo::bench {

struct SampleLayout {
    std::array<ZoneRect, ZoneCount> zones{};  // zones[slot - 1]
    Adjustments adjustments;
    std::uint8_t frameLength = 0;  // halo::FrameLengthFor("Channels")

    // Whether the frame carries slot `slot` (1 to 14): its first byte lies inside the frame.
    bool Samples(int slot) const { return CarriesSlot(frameLength, slot); }
    // The pixels of every zone the frame carries.
    std::uint64_t SampledPixels() const;
};

// Reads the settings file `path` and lays its zones out on a width x height screen as start-up
// does: sliders clamped to 0..255, Threshold and "Channels" + 1 reduced to a byte. Throws
// ConfigError as start-up would.
SampleLayout LoadSampleLayout(const std::string& path, std::uint32_t width, std::uint32_t height);

}  // namespace halo::bench
