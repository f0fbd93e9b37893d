#pragma once
// RandR 1.5 monitors made by a test on its own X server, through libXrandr (xrandr's
// --setmonitor does nothing visible on Xvfb, and xcb's set-monitor request breaks the connection).

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstddef>
#include <vector>

namespace halo::testing {

// One monitor: its name, its rectangle on the screen and whether it is the primary one.
struct MonitorPlacement {
    const char* name;
    int x, y, width, height;
    bool primary;
};

// Defines the monitors on the server of `display`, in this order. With `takeOutput`, the first
// one takes over the server's first output, so that the output's own monitor (the whole screen)
// is no longer listed. False when the server has no output to give.
inline bool DefineRandrMonitors(Display* display, const std::vector<MonitorPlacement>& monitors,
                                bool takeOutput = true) {
    const Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    if (resources == nullptr || resources->noutput < 1) {
        if (resources != nullptr) {
            XRRFreeScreenResources(resources);
        }
        return false;
    }
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const MonitorPlacement& placement = monitors[i];
        const bool withOutput = takeOutput && i == 0;
        XRRMonitorInfo* monitor = XRRAllocateMonitor(display, withOutput ? 1 : 0);
        monitor->name = XInternAtom(display, placement.name, False);
        monitor->primary = placement.primary;
        monitor->x = placement.x;
        monitor->y = placement.y;
        monitor->width = placement.width;
        monitor->height = placement.height;
        // A plausible physical size: a quarter of a millimetre per pixel.
        monitor->mwidth = placement.width / 4;
        monitor->mheight = placement.height / 4;
        if (withOutput) {
            monitor->outputs[0] = resources->outputs[0];
        }
        XRRSetMonitor(display, root, monitor);
        XRRFreeMonitors(monitor);
    }
    XRRFreeScreenResources(resources);
    XSync(display, False);
    return true;
}

}  // namespace halo::testing
