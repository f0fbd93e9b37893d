#pragma once
// Which part of an X screen Halovane reads: the monitor the zones are laid out on.
//
// Without a wanted name: the primary monitor of RandR 1.5 (the first listed when none is
// marked primary); on a server without RandR monitors, Xinerama's first head; with neither, the
// whole screen. With a wanted name: the RandR monitor of that name (RandR names a monitor made
// from an output after the output: "DP-1", "HDMI-1").
//
// The root window already holds the picture as the person sees it, whatever the monitor's
// rotation or reflection: the server turns it on its way to the glass. The rotation is reported
// for the record only. X coordinates are real pixels: a desktop's scale factor is applied by
// the programs that draw, not by the server.

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halo::linux_layer {

struct X11Monitor {
    enum class Kind { RandrMonitor, XineramaHead, WholeScreen };
    Kind kind = Kind::WholeScreen;
    std::string name;  // the RandR monitor's name; empty for the other kinds
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    bool primary = false;
    // The RandR rotation and reflection bits of the monitor's first output (xcb_randr_rotation_t:
    // 1 = not rotated, 2 = 90, 4 = 180, 8 = 270, 16 = mirrored in x, 32 = mirrored in y); 0
    // when the server does not tell.
    std::uint16_t rotation = 0;
};

struct X11MonitorChoice {
    bool found = false;
    X11Monitor monitor;              // when found
    std::vector<std::string> names;  // when not: the RandR monitor names there are
};

// Chooses the monitor of `screen` on `connection` as described above. `wanted` empty: the
// default choice, always found. A wanted name that no RandR monitor has is not found, and the
// result lists the names there are (none on a server without RandR monitors).
X11MonitorChoice ChooseX11Monitor(xcb_connection_t* connection, const xcb_screen_t& screen,
                                  std::string_view wanted = {});

}  // namespace halo::linux_layer
