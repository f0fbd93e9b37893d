// The choice of the X11 monitor against real X servers: a private Xvfb with RandR 1.5 monitors
// defined by the test (primary on either side, none primary, a monitor asked for by name), a
// nested Xephyr with two Xinerama heads and no RandR, and an Xvfb with neither.

#include "platform/linux/screen/x11/x11_monitor.h"

#include <gtest/gtest.h>

#include <xcb/randr.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/randr_monitors.h"

// After the project's headers: Xlib's macros would clash with them.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace halo::linux_layer {
namespace {

using halo::testing::ChildProcess;
using halo::testing::DefineRandrMonitors;
using halo::testing::MonitorPlacement;
using halo::testing::PrivateXServer;
using Kind = X11Monitor::Kind;

constexpr int kDisplayFd = 101;

// Defines RandR monitors on the server of `display` (see DefineRandrMonitors).
void DefineMonitors(const std::string& display, const std::vector<MonitorPlacement>& monitors) {
    Display* connection = XOpenDisplay(display.c_str());
    ASSERT_NE(connection, nullptr);
    const bool defined = DefineRandrMonitors(connection, monitors);
    XCloseDisplay(connection);
    ASSERT_TRUE(defined) << "the server has no output";
}

// Marks the server's one output primary, as `xrandr --output screen --primary` does.
void MarkOutputPrimary(const std::string& display) {
    Display* connection = XOpenDisplay(display.c_str());
    ASSERT_NE(connection, nullptr);
    const Window root = DefaultRootWindow(connection);
    XRRScreenResources* resources = XRRGetScreenResources(connection, root);
    ASSERT_NE(resources, nullptr);
    XRRSetOutputPrimary(connection, root, resources->outputs[0]);
    XRRFreeScreenResources(resources);
    XSync(connection, False);
    XCloseDisplay(connection);
}

// A nested Xephyr server inside a host server: one Xinerama head per `screens` entry
// ("400x300"), side by side, and no RandR.
class NestedXineramaServer {
  public:
    NestedXineramaServer(const std::string& host, const std::vector<std::string>& screens)
        : process_(MakeLaunch(host, screens)) {
        number_ = process_.ReadReport(std::chrono::seconds(30));
    }
    bool Running() const { return !number_.empty(); }
    std::string Name() const { return ":" + number_; }

  private:
    static ChildProcess::Launch MakeLaunch(const std::string& host,
                                           const std::vector<std::string>& screens) {
        ChildProcess::Launch launch;
        launch.arguments = {"Xephyr",    "-displayfd", std::to_string(kDisplayFd),
                            "-noreset",  "-nolisten",  "tcp",
                            "+xinerama", "-extension", "RANDR"};
        for (const std::string& screen : screens) {
            launch.arguments.insert(launch.arguments.end(), {"-screen", screen});
        }
        launch.environment = {{"DISPLAY", host}};
        launch.reportFd = kDisplayFd;
        return launch;
    }

    ChildProcess process_;
    std::string number_;
};

X11MonitorChoice Choose(const std::string& display, const std::string& wanted) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screenNumber);
    EXPECT_EQ(xcb_connection_has_error(connection), 0);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    X11MonitorChoice choice = ChooseX11Monitor(connection, *screens.data, wanted);
    xcb_disconnect(connection);
    return choice;
}

struct Expected {
    bool found;
    Kind kind;
    std::string name;
    int x, y, width, height;
    std::vector<std::string> names;  // when not found
};

void ExpectChoice(const X11MonitorChoice& choice, const Expected& expected) {
    ASSERT_EQ(choice.found, expected.found);
    if (!expected.found) {
        EXPECT_EQ(choice.names, expected.names);
        return;
    }
    EXPECT_EQ(choice.monitor.kind, expected.kind);
    EXPECT_EQ(choice.monitor.name, expected.name);
    EXPECT_EQ(choice.monitor.x, expected.x);
    EXPECT_EQ(choice.monitor.y, expected.y);
    EXPECT_EQ(choice.monitor.width, expected.width);
    EXPECT_EQ(choice.monitor.height, expected.height);
}

TEST(X11Monitor, RandrMonitorsPrimaryFirstOrByName) {
    const struct {
        const char* title;
        std::vector<MonitorPlacement> monitors;  // none: the server's own output, marked primary
        std::string wanted;
        Expected expected;
    } cases[] = {
        {"primary on the left",
         {{"LEFT-1", 0, 0, 300, 200, true}, {"RIGHT-2", 300, 0, 200, 150, false}},
         "",
         {true, Kind::RandrMonitor, "LEFT-1", 0, 0, 300, 200, {}}},
        {"primary on the right",
         {{"LEFT-1", 0, 0, 300, 200, false}, {"RIGHT-2", 300, 0, 200, 150, true}},
         "",
         {true, Kind::RandrMonitor, "RIGHT-2", 300, 0, 200, 150, {}}},
        {"none primary: the first listed, here the right one",
         {{"RIGHT-2", 300, 0, 200, 150, false}, {"LEFT-1", 0, 0, 300, 200, false}},
         "",
         {true, Kind::RandrMonitor, "RIGHT-2", 300, 0, 200, 150, {}}},
        {"the other one by name",
         {{"LEFT-1", 0, 0, 300, 200, true}, {"RIGHT-2", 300, 0, 200, 150, false}},
         "RIGHT-2",
         {true, Kind::RandrMonitor, "RIGHT-2", 300, 0, 200, 150, {}}},
        {"a name that is not there",
         {{"LEFT-1", 0, 0, 300, 200, false}, {"RIGHT-2", 300, 0, 200, 150, true}},
         "DP-9",
         {false, Kind::RandrMonitor, "", 0, 0, 0, 0, {"RIGHT-2", "LEFT-1"}}},
        {"the output's own monitor, marked primary",
         {},
         "",
         {true, Kind::RandrMonitor, "screen", 0, 0, 500, 300, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        PrivateXServer server("500x300x24");
        ASSERT_TRUE(server.Running()) << "Xvfb did not start";
        if (c.monitors.empty()) {
            MarkOutputPrimary(server.Name());
        } else {
            DefineMonitors(server.Name(), c.monitors);
        }
        const X11MonitorChoice choice = Choose(server.Name(), c.wanted);
        ExpectChoice(choice, c.expected);
        if (choice.found) {
            // The monitor that holds Xvfb's output reports the output's rotation (none); the
            // others have no output to tell it.
            const bool holdsOutput =
                c.monitors.empty() || choice.monitor.name == c.monitors.front().name;
            EXPECT_EQ(choice.monitor.rotation, holdsOutput ? XCB_RANDR_ROTATION_ROTATE_0 : 0);
        }
    }
}

TEST(X11Monitor, WithoutRandrTheFirstXineramaHead) {
    PrivateXServer host("800x400x24");
    ASSERT_TRUE(host.Running()) << "Xvfb did not start";
    NestedXineramaServer server(host.Name(), {"400x300", "200x150"});
    ASSERT_TRUE(server.Running()) << "Xephyr did not start";
    ExpectChoice(Choose(server.Name(), ""), {true, Kind::XineramaHead, "", 0, 0, 400, 300, {}});
    // No RandR monitor has a name.
    ExpectChoice(Choose(server.Name(), "DP-1"), {false, Kind::XineramaHead, "", 0, 0, 0, 0, {}});
}

TEST(X11Monitor, WithNeitherTheWholeScreen) {
    PrivateXServer server("500x300x24", {"-extension", "RANDR"});
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    ExpectChoice(Choose(server.Name(), ""), {true, Kind::WholeScreen, "", 0, 0, 500, 300, {}});
}

}  // namespace
}  // namespace halo::linux_layer
