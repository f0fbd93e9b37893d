/*
 * Drives HalostartApp against a fake launcher platform that records each platform call as a text
 * line, and checks those lines in order. The fixture maps the two programs' full paths to window
 * handles. StartApp, once for each program in turn, opens it, waits 2000 ms, reads the current
 * directory, looks up the window titled with the program's full path, and hides that window if it
 * was found, remembering the handle. Shutdown and CloseClicked post to the remembered windows and
 * close the main window, and PowerBroadcast either posts or reruns StartApp. Tests clear
 * platform.calls between steps so that each expectation sees one action's calls.
 */
#include "halostart/halostart_app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fakes/fake_launcher_platform.h"

namespace halostart {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Calls = std::vector<std::string>;

// Any distinct handles other than kNoWindow will do; they appear verbatim in the recorded lines,
// for example "show 17 0" and "post 42".
constexpr WindowHandle kDaemon = 17;
constexpr WindowHandle kGetPixel = 42;

class HalostartAppTest : public ::testing::Test {
  protected:
    // Only paths under C:\Lights are mapped, which is the directory the fake reports unless a test
    // sets current_directory; tests that change the directory replace this map too.
    void SetUp() override {
        platform.windows = {{"C:\\Lights\\boblightd.exe", kDaemon},
                            {"C:\\Lights\\boblight-getpixel.exe", kGetPixel}};
    }

    // The calls of one StartApp in `directory`; `daemon`/`getpixel` are the windows found.
    static Calls StartAppCalls(const std::string& directory, WindowHandle daemon,
                               WindowHandle getpixel) {
        // Both programs in fixed order, each with open, a 2 s sleep, a directory query and a find.
        // The show line is added only when a window is expected, so a kNoWindow program
        // contributes four lines, not five.
        Calls calls;
        for (const auto& [name, window] :
             {std::pair<std::string, WindowHandle>{"boblightd.exe", daemon},
              {"boblight-getpixel.exe", getpixel}}) {
            calls.push_back("open none " + name + " 5");
            calls.push_back("sleep 2000");
            calls.push_back("cwd");
            calls.push_back("find " + ProgramWindowTitle(directory, name));
            if (window != kNoWindow) {
                calls.push_back("show " + std::to_string(window) + " 0");
            }
        }
        return calls;
    }

    testing::FakeLauncherPlatform platform;
    // Members are built in declaration order, so platform exists before app takes it in its
    // constructor.
    HalostartApp app{platform};
};

TEST(ProgramWindowTitleTest, IsTheProgramsFullPath) {
    struct Case {
        const char* directory;
        const char* expected;
    };
    // With "C:\\" the directory already ends in a backslash, so only the name is appended;
    // "C:\\Lights" gets one backslash inserted before the name.
    const Case cases[] = {
        {"C:\\Lights", "C:\\Lights\\boblightd.exe"},
        {"Z:\\tmp\\two words", "Z:\\tmp\\two words\\boblightd.exe"},
        // At a drive root the directory already ends in a backslash: no second one.
        {"C:\\", "C:\\boblightd.exe"},
        {"\\\\server\\share", "\\\\server\\share\\boblightd.exe"},
        // A directory the platform could not report still gives a title (that matches nothing).
        {"", "\\boblightd.exe"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgramWindowTitle(c.directory, "boblightd.exe"), c.expected) << c.directory;
    }
}

TEST_F(HalostartAppTest, StartAppStartsWaitsFindsAndHidesEachProgramInTurn) {
    app.StartApp();

    EXPECT_THAT(platform.calls,
                ElementsAre("open none boblightd.exe 5", "sleep 2000", "cwd",
                            "find C:\\Lights\\boblightd.exe", "show 17 0",
                            "open none boblight-getpixel.exe 5", "sleep 2000", "cwd",
                            "find C:\\Lights\\boblight-getpixel.exe", "show 42 0"));
    EXPECT_EQ(app.DaemonWindow(), kDaemon);
    EXPECT_EQ(app.GetPixelWindow(), kGetPixel);
}

TEST_F(HalostartAppTest, WindowCreateRunsStartApp) {
    app.Start();

    // Start must produce exactly StartApp's calls and nothing else.
    EXPECT_THAT(platform.calls, ElementsAreArray(StartAppCalls("C:\\Lights", kDaemon, kGetPixel)));
}

TEST_F(HalostartAppTest, AtADriveRootSearchesForTheProgramsFullPath) {
    platform.current_directory = "C:\\";
    platform.windows = {{"C:\\boblightd.exe", kDaemon}, {"C:\\boblight-getpixel.exe", kGetPixel}};

    app.StartApp();

    EXPECT_THAT(platform.calls, ElementsAreArray(StartAppCalls("C:\\", kDaemon, kGetPixel)));
    EXPECT_EQ(app.DaemonWindow(), kDaemon);
    EXPECT_EQ(app.GetPixelWindow(), kGetPixel);
}

TEST_F(HalostartAppTest, MissingWindowIsRememberedAsNoneAndNeverHiddenOrClosed) {
    struct Case {
        const char* name;
        WindowHandle daemon;
        WindowHandle getpixel;
        Calls posts;
    };
    const Case cases[] = {
        {"daemon missing", kNoWindow, kGetPixel, {"post 42"}},
        {"getpixel missing", kDaemon, kNoWindow, {"post 17"}},
        {"both missing", kNoWindow, kNoWindow, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture and app persist across cases, so calls and the window map are reset. A
        // handle left from the previous case must still be replaced, as "daemon missing" after
        // nothing expects kNoWindow.
        platform.calls.clear();
        platform.windows.clear();
        if (c.daemon != kNoWindow) {
            platform.windows["C:\\Lights\\boblightd.exe"] = c.daemon;
        }
        if (c.getpixel != kNoWindow) {
            platform.windows["C:\\Lights\\boblight-getpixel.exe"] = c.getpixel;
        }

        app.StartApp();
        // The wait and the second program happen whether or not the first window was found.
        EXPECT_THAT(platform.calls,
                    ElementsAreArray(StartAppCalls("C:\\Lights", c.daemon, c.getpixel)));
        EXPECT_EQ(app.DaemonWindow(), c.daemon);
        EXPECT_EQ(app.GetPixelWindow(), c.getpixel);

        platform.calls.clear();
        // Suspend posts only to windows that were found; with both missing it makes no call at
        // all.
        app.PowerBroadcast(kPowerSuspend);
        EXPECT_THAT(platform.calls, ElementsAreArray(c.posts));
    }
}

TEST_F(HalostartAppTest, WindowDestroyAsksBothWindowsToCloseThenClosesTheMainWindow) {
    app.StartApp();
    platform.calls.clear();

    app.Shutdown();

    EXPECT_THAT(platform.calls, ElementsAre("post 17", "post 42", "close main"));
}

// Each of CloseClicked and Shutdown posts to both windows and closes main. The handles are kept
// afterwards, so the second round posts to the same windows again.
TEST_F(HalostartAppTest, Button1ThenDestructionSendsEachWindowTwoCloseRequests) {
    app.StartApp();
    platform.calls.clear();

    app.CloseClicked();
    app.Shutdown();  // the destroy event when the main window goes away

    EXPECT_THAT(platform.calls, ElementsAre("post 17", "post 42", "close main", "post 17",
                                            "post 42", "close main"));
    EXPECT_EQ(app.DaemonWindow(), kDaemon);
    EXPECT_EQ(app.GetPixelWindow(), kGetPixel);
}

TEST_F(HalostartAppTest, PowerEventsCloseOnSuspendRestartOnResumeAndIgnoreTheRest) {
    struct Case {
        std::uintptr_t code;
        Calls expected;
    };
    const Case cases[] = {
        {4, {"post 17", "post 42"}},
        {7, StartAppCalls("C:\\Lights", kDaemon, kGetPixel)},
        {0, {}},   // PBT_APMQUERYSUSPEND
        {6, {}},   // PBT_APMRESUMECRITICAL
        {10, {}},  // PBT_APMPOWERSTATUSCHANGE
        {18, {}},  // PBT_APMRESUMEAUTOMATIC: not a resume the launcher acts on
        {0x8013, {}},
        {static_cast<std::uintptr_t>(-1), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Rerun before each case so both handles are remembered whatever the previous code did;
        // its own calls are then discarded.
        app.StartApp();  // remembers both windows
        platform.calls.clear();

        app.PowerBroadcast(c.code);

        EXPECT_THAT(platform.calls, ElementsAreArray(c.expected));
    }
}

TEST_F(HalostartAppTest, ResumeReplacesTheRememberedWindows) {
    app.StartApp();
    app.PowerBroadcast(kPowerSuspend);
    // After the resume the daemon shows a new window and the other program none.
    platform.windows = {{"C:\\Lights\\boblightd.exe", 99}};
    platform.calls.clear();

    app.PowerBroadcast(kPowerResumeSuspend);
    EXPECT_EQ(app.DaemonWindow(), 99u);
    EXPECT_EQ(app.GetPixelWindow(), kNoWindow);

    platform.calls.clear();
    app.Shutdown();
    EXPECT_THAT(platform.calls, ElementsAre("post 99", "close main"));
}

TEST_F(HalostartAppTest, Label1OpensTheWebAddressForTheMainWindow) {
    app.WebAddressClicked();

    EXPECT_THAT(platform.calls, ElementsAre("open main http://halovane.example.org/ 10"));
}

}  // namespace
}  // namespace halostart
