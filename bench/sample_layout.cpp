/*
 * Turns a settings file into what a benchmark samples: LoadSampleLayout loads the file into a line
 * table, reads each key through it, clamps the sliders and has LayoutZones place the zones on the
 * given screen, while SampledPixels adds up the areas of the zones the frame carries.
 */
#include "bench/sample_layout.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "halovane/config_file.h"
#include "halovane/line_table.h"
#include "halovane/settings_parser.h"

namespace halo::bench {

std::uint64_t SampleLayout::SampledPixels() const {
    std::uint64_t pixels = 0;
    for (int slot = 1; slot <= static_cast<int>(ZoneCount); ++slot) {
        if (Samples(slot)) {
            // The area is taken in 64 bits, so the sum of large zones cannot wrap.
            pixels += std::uint64_t{zones[slot - 1].W} * zones[slot - 1].H;
        }
    }
    return pixels;
}

SampleLayout LoadSampleLayout(const std::string& path, std::uint32_t width, std::uint32_t height) {
    // The table holds 256 strings: too large for the stack of a benchmark thread.
    const auto table = std::make_unique<LineTable>();
    LoadConfigFile(path.c_str(), *table);
    const auto value = [&](std::string_view key) { return LookupKey(*table, key); };
    const auto slider = [&](std::string_view key) {
        // Clamped rather than cast: a value of 300 becomes 255.
        return static_cast<std::uint8_t>(std::min<std::uint16_t>(value(key), 255));
    };

    SampleLayout layout;
    layout.frameLength = FrameLengthFor(value("Channels"));
    // Cast without clamping, so 300 gives 44.
    layout.adjustments.Threshold = static_cast<std::uint8_t>(value("Threshold"));
    layout.adjustments.Brightness = slider("Brightness");
    layout.adjustments.Saturation = slider("Saturation");
    layout.adjustments.RedGain = slider("Hue_Red");
    layout.adjustments.GreenGain = slider("Hue_Green");
    layout.adjustments.BlueGain = slider("Hue_Blue");
    LayoutZones(width, height, value, layout.zones);
    return layout;
}

}  // namespace halo::bench
