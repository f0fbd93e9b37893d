// GdiCapture's hold on the desktop window's device context, with the calls that reach it
// recorded or made to fail: the context is released with the window it was taken from, and a
// context that cannot be had makes every zone's picture fail with the capture-bitmap text
// instead of reading black.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "halovane/screen_capture.h"
#include "platform/win32/halovane/gdi_capture.h"

namespace halovane::win32 {
namespace {

struct Release {
    HWND window;
    HDC dc;
};
std::vector<Release> releases;
bool failGetDC = false;
HDC lastDC = nullptr;

HDC WINAPI RecordedGetDC(HWND window) {
    lastDC = failGetDC ? nullptr : GetDC(window);
    return lastDC;
}

int WINAPI RecordedReleaseDC(HWND window, HDC dc) {
    releases.push_back({window, dc});
    return ReleaseDC(window, dc);
}

const DesktopDCCalls kRecorded{GetDesktopWindow, RecordedGetDC, RecordedReleaseDC};

TEST(GdiCapture, TheDesktopContextIsReleasedWithItsWindowAndAMissingOneFailsEveryZone) {
    const struct Case {
        const char* name;
        bool getDCFails;
    } cases[] = {{"GetDC works", false}, {"GetDC fails", true}};
    for (const Case& c : cases) {
        releases.clear();
        failGetDC = c.getDCFails;
        GdiCapture capture(kRecorded);
        capture.Open();
        EXPECT_TRUE(capture.IsOpen()) << c.name;
        if (c.getDCFails) {
            try {
                capture.PrepareZone(3, {0, 0, 20, 10});
                ADD_FAILURE() << c.name << ": the zone's picture was made";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(std::string(error.what()), ZonePictureFailureText(3, 20, 10));
            }
        } else {
            capture.PrepareZone(3, {0, 0, 20, 10});
            EXPECT_NE(capture.CaptureZone(3).pixels.rows, nullptr) << c.name;
        }
        capture.Close();
        EXPECT_FALSE(capture.IsOpen()) << c.name;
        if (c.getDCFails) {
            EXPECT_TRUE(releases.empty()) << c.name;
        } else {
            ASSERT_EQ(releases.size(), 1u) << c.name;
            EXPECT_EQ(releases[0].window, GetDesktopWindow()) << c.name;
            EXPECT_EQ(releases[0].dc, lastDC) << c.name;
        }
    }
    failGetDC = false;
}

}  // namespace
}  // namespace halovane::win32
