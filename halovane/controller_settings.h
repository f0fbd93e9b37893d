#pragma once
// The settings of config.txt that choose the LED controller, each read by a text rule of its
// own (the value text between "=" and ";" of the first line that contains the key, as for every
// key), since a controller's name and a list of counts are no single number:
//   Controller = TEXT;          the controller (link/controller_text.h); absent: the FTDI one
//   LedCount = N;               the strip's LEDs, spread evenly over the zones the frame sends
//   ZoneLeds = N, N, ...;       the LEDs of each zone instead, in frame order (up to 14 counts)
//   Reconnect = 1;              wait for a lost controller instead of ending (0 or absent: end)
// None of the key texts contains another key's text or lies inside one.

#include <string>

#include "halovane/line_table.h"
#include "link/led_map.h"

namespace halo {

inline constexpr char kControllerKey[] = "Controller";
inline constexpr char kLedCountKey[] = "LedCount";
inline constexpr char kZoneLedsKey[] = "ZoneLeds";
inline constexpr char kReconnectKey[] = "Reconnect";

struct ControllerSettings {
    std::string controller;  // the Controller text; empty when the key is absent
    LedMap map;
    bool reconnect = false;
    // The first value that is wrong, in one sentence for the start-up box; empty when none.
    std::string error;
};

ControllerSettings ReadControllerSettings(const LineTable& table);

// Reads config.txt at `path` for its controller settings; a file that cannot be read gives the
// defaults (start-up reports the file as it always has).
ControllerSettings LoadControllerSettings(const char* path);

}  // namespace halo
