#include "platform/linux/screen/screen_choice.h"

#include <exception>
#include <utility>

#include "platform/linux/screen/portal/portal_capture.h"
#include "platform/linux/screen/unknown_monitor.h"
#include "platform/linux/screen/wayland_session.h"
#include "platform/linux/screen/wlroots/wlr_screencopy_capture.h"
#include "platform/linux/screen/x11/x11_capture.h"

namespace halo::linux_layer {

namespace {

// Opens `source`; the reason it cannot be read otherwise, and whether that is an unknown
// monitor name.
std::string TryOpen(halovane::ScreenCapture& source, bool& unknownMonitor) {
    try {
        source.Open();
    } catch (const UnknownMonitor& error) {
        unknownMonitor = true;
        return error.what();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

}  // namespace

ScreenChoice ChooseScreenSource(const std::filesystem::path& settingsFolder,
                                const std::string& monitor) {
    ScreenChoice choice;
    if (!WaylandSession()) {
        auto x11 = std::make_unique<X11Capture>(monitor);
        choice.problem = TryOpen(*x11, choice.unknownMonitor);
        if (choice.problem.empty()) {
            choice.watch = x11.get();
            choice.source = std::move(x11);
        }
        return choice;
    }

    // A wlroots compositor copies its outputs for us without asking the user.
    std::string screencopyProblem;
    try {
        WlrScreencopyOptions options;
        options.outputName = monitor;
        auto screencopy = std::make_unique<WlrScreencopyCapture>(std::move(options));
        screencopy->Open();
        choice.watch = screencopy.get();
        choice.source = std::move(screencopy);
        return choice;
    } catch (const UnknownMonitor& error) {
        // The compositor's outputs are known: the portal would not find the name either.
        choice.problem = error.what();
        choice.unknownMonitor = true;
        return choice;
    } catch (const ScreencopyNotOffered&) {
        // GNOME, KDE and the others: the portal is the way.
    } catch (const std::exception& error) {
        screencopyProblem = error.what();
    }

    // The desktop portal's screen cast.
    auto portal = std::make_unique<PortalCapture>(settingsFolder);
    bool portalUnknownMonitor = false;
    std::string portalProblem = TryOpen(*portal, portalUnknownMonitor);
    if (portalProblem.empty()) {
        choice.recovery = portal.get();
        choice.source = std::move(portal);
        return choice;
    }
    // Nothing reads this session's screen: the compositor's own reason when it offered screen
    // copies that then failed, otherwise the portal's.
    choice.problem = screencopyProblem.empty() ? std::move(portalProblem) : screencopyProblem;
    return choice;
}

}  // namespace halo::linux_layer
