#pragma once
// What the zone editor needs from config.txt, read exactly as Halovane reads it at start-up:
// the same line rules (halo::LineSplitter), the same key lookup (halo::FindKey: the first line
// that contains the key counts, a missing key gives 1, decimal or hexadecimal numbers, the low
// 16 bits kept) and the same order of keys, so a file Halovane refuses is refused here with
// the same box text.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "halovane/colour_pipeline.h"
#include "halozones/zone_geometry.h"

namespace halozones {

// The eight general keys in the order Halovane applies them.
inline constexpr std::array<std::string_view, 8> kGeneralKeys = {
    "Channels",   "Threshold", "TimerFrame", "Brightness",
    "Saturation", "Hue_Red",   "Hue_Green",  "Hue_Blue"};

// Every one of the 64 keys, general keys first, then the zone keys in Halovane's reading order.
std::array<std::string, 64> AllSettingKeys();

struct ZoneSettings {
    // False when Halovane would refuse the file at start-up: a key's value text is not a
    // number. `refusal` is then the text of Halovane's box ("'4 2' is not a valid integer
    // value."), and the values read before the failing key are filled, the rest keep their
    // defaults.
    bool accepted = true;
    std::string refusal;
    std::string refusedKey;  // the key whose value is not a number ("Top_X")
    int refusedLine = 0;     // the line it is on, from 1

    std::uint16_t channels = 1;  // "Channels" as read (the frame is channels + 1 bytes, low byte)
    halo::Adjustments adjustments;  // as Halovane's start-up sets them from the file
    ZoneSet zones;                  // the 56 zone values as read; 1 for a missing key
};

// Reads the settings from the whole bytes of config.txt.
ZoneSettings ReadZoneSettings(std::string_view bytes);

// The number of bytes of each Halovane frame for this "Channels" value, sync byte included:
// channels + 1 reduced to its low byte.
std::uint8_t FrameLengthFor(std::uint16_t channels);

// Whether the frame of this "Channels" value carries (at least the first byte of) zone `zone`.
bool ZoneIsSent(std::uint16_t channels, std::size_t zone);

}  // namespace halozones
