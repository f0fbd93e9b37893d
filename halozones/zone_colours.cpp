/*
 * Works out zone colours from a whole-screen picture. Each zone's rectangle is clipped to the
 * screen and its visible pixels are summed. The sums are divided by the full rectangle's area, and
 * the averages go through AdjustColour.
 */
#include "halozones/zone_colours.h"

#include <algorithm>

namespace halozones {

std::array<std::uint8_t, 3> ZoneColour(const halo::PixelBlock& screen, const PixelRect& rect,
                                       const halo::Adjustments& adjustments) {
    std::array<std::uint8_t, 3> rgb{};
    if (rect.W <= 0 || rect.H <= 0) {
        return rgb;  // a zone without pixels is sent as black
    }
    // The part of the zone on the screen; the rest adds black (nothing) to the sums.
    const std::int64_t left = std::max<std::int64_t>(rect.X, 0);
    const std::int64_t top = std::max<std::int64_t>(rect.Y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{rect.X} + rect.W, screen.width);
    const std::int64_t bottom =
        std::min<std::int64_t>(std::int64_t{rect.Y} + rect.H, screen.height);
    halo::ChannelSums sums;
    if (screen.rows != nullptr && left < right && top < bottom) {
        const halo::PixelBlock inside{
            screen.rows + top * screen.stride +
                left * static_cast<std::int64_t>(halo::BytesPerPixel(screen.format)),
            screen.stride, static_cast<std::uint16_t>(right - left),
            static_cast<std::uint16_t>(bottom - top), screen.format};
        sums = halo::SumBlock(inside);
    }
    // Dividing by the whole area rather than the visible one is what makes the off-screen part
    // black: a 100 by 10 zone with half its width off an all-white screen sums 50 * 10 * 255 =
    // 127500 per channel, and 127500 / 1000 gives 127.
    const std::uint64_t count = static_cast<std::uint64_t>(rect.W) * rect.H;
    const halo::ChannelAverages averages{static_cast<std::uint8_t>(sums.red / count),
                                         static_cast<std::uint8_t>(sums.green / count),
                                         static_cast<std::uint8_t>(sums.blue / count)};
    halo::AdjustColour(averages, adjustments, rgb.data());
    return rgb;
}

void WorkOutZoneColours(const halo::PixelBlock& screen, const ZoneSet& zones,
                        const halo::Adjustments& adjustments, ZoneColours& colours) {
    const ScreenSize size{screen.width, screen.height};
    for (std::size_t zone = 0; zone < kZoneCount; ++zone) {
        colours[zone] = ZoneColour(screen, ZonePixels(zones[zone], size), adjustments);
    }
}

}  // namespace halozones
