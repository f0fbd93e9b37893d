#pragma once
// Each zone's live colour, worked out from a picture of the whole screen exactly as Halovane's
// tick works it out from its zone captures: the average over the zone's pixel rectangle, where
// the part outside the screen counts as black, then the colour adjustments from config.txt.

#include <array>
#include <cstdint>

#include "halovane/colour_pipeline.h"
#include "halozones/test_frame.h"
#include "halozones/zone_geometry.h"

namespace halozones {

// The colour of one zone (red, green, blue) from `screen`, a picture of the whole screen.
std::array<std::uint8_t, 3> ZoneColour(const halo::PixelBlock& screen, const PixelRect& rect,
                                       const halo::Adjustments& adjustments);

// The colours of all zones.
void WorkOutZoneColours(const halo::PixelBlock& screen, const ZoneSet& zones,
                        const halo::Adjustments& adjustments, ZoneColours& colours);

}  // namespace halozones
