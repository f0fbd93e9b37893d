// Tintcheck's send cycle on a recording platform and the fake driver.

#include "tintcheck/tintcheck_app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "link/device_link.h"
#include "tools/fakes/fake_d2xx.h"
#include "tools/fakes/fake_tintcheck_platform.h"

namespace tintcheck {
namespace {

using halo::D2xxFunction;
using ::testing::ElementsAre;

// Each test gets a fresh fake driver, recording platform, link over the two and an app over them;
// the members are declared in the order in which the later ones need the earlier ones.
class TintcheckAppTest : public ::testing::Test {
  protected:
    halo::FakeD2xx driver;
    FakeTintcheckPlatform platform;
    halo::DeviceLink link{driver.Api(), platform};
    TintcheckApp app{platform, link};
};

// Start sets the link's port parameters without any driver call, and the timer is off around it.
TEST_F(TintcheckAppTest, CreateWritesItsPortParamsAndLeavesXonXoffAlone) {
    app.Start();
    EXPECT_TRUE(driver.Calls().empty());
    EXPECT_EQ(link.PortParams.BaudRate, 115200u);
    EXPECT_EQ(link.PortParams.WordLength, 8);
    EXPECT_EQ(link.PortParams.StopBits, 0);
    EXPECT_EQ(link.PortParams.Parity, 0);
    EXPECT_EQ(link.PortParams.FlowControl, 0);
    EXPECT_EQ(link.PortParams.XonChar, 0x11);
    EXPECT_EQ(link.PortParams.XoffChar, 0x13);
    EXPECT_THAT(platform.log, ElementsAre("timer off", "timer on"));
}

TEST_F(TintcheckAppTest, CycleOpensSetsUpWritesTenBytesAndCloses) {
    app.Start();
    platform.log.clear();
    // 255, 128 and 0 make the frame FF followed by FF 80 00 three times, and the swatch 255 + 256
    // * 128 = 33023.
    platform.positions = {255, 128, 0};
    // Byte 10 lies past the 10-byte write, so it must not appear in the sent frame.
    link.FrameBuffer[10] = 0xEE;  // never sent

    app.SendCycle();

    EXPECT_THAT(driver.FunctionsCalled(),
                ElementsAre(D2xxFunction::Open, D2xxFunction::SetBaudRate,
                            D2xxFunction::SetDataCharacteristics, D2xxFunction::SetFlowControl,
                            D2xxFunction::SetTimeouts, D2xxFunction::ClrRts, D2xxFunction::ClrDtr,
                            D2xxFunction::Write, D2xxFunction::Close));
    ASSERT_EQ(driver.Frames().size(), 1u);
    EXPECT_THAT(driver.Frames()[0],
                ElementsAre(0xFF, 0xFF, 0x80, 0x00, 0xFF, 0x80, 0x00, 0xFF, 0x80, 0x00));
    // Index 3 is SetFlowControl, after Open, SetBaudRate and SetDataCharacteristics.
    const halo::FakeD2xxCall& flow = driver.Calls()[3];
    EXPECT_EQ(flow.xonChar, 0x11);
    EXPECT_EQ(flow.xoffChar, 0x13);
    EXPECT_EQ(platform.swatch, 255u + 256u * 128u);
    EXPECT_THAT(platform.labels, ElementsAre("255", "128", "0"));
    // The swatch changes before the write, the numbers after it.
    EXPECT_THAT(platform.log, ElementsAre("timer off", "swatch 33023", "label 255", "label 128",
                                          "label 0", "timer on"));
}

TEST_F(TintcheckAppTest, AllZeroSlidersSendTheBlackFrame) {
    // Without Start or set positions, the platform's starting positions give a sync byte followed
    // by nine zeros.
    app.SendCycle();
    EXPECT_THAT(driver.Frames()[0], ElementsAre(0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(platform.swatch, 0u);
    EXPECT_THAT(platform.labels, ElementsAre("0", "0", "0"));
}

TEST_F(TintcheckAppTest, FailedOpenShowsOneBoxAndClosesTheWindowWithoutFurtherCalls) {
    // Status 2 gives the "Device Not Found" box, and the cycle stops right after the open.
    driver.SetStatus(D2xxFunction::Open, 2);
    platform.positions = {10, 20, 30};
    app.SendCycle();
    EXPECT_THAT(platform.Boxes(), ElementsAre("Error|FT_Open - Device Not Found...."));
    // Only the open reached the driver; no setup, write or close follows a failed open.
    EXPECT_THAT(driver.FunctionsCalled(), ElementsAre(D2xxFunction::Open));
    EXPECT_THAT(platform.log, ElementsAre("timer off", "box FT_Open - Device Not Found....",
                                          "timer on", "close window"));
    // The numbers keep their starting text because the cycle returned before setting the labels.
    EXPECT_THAT(platform.labels, ElementsAre("0", "0", "0"));

    // A tick still due before the window has gone does nothing.
    app.SendCycle();
    // The slider move runs the same cycle, which the closing flag also stops.
    app.RedSliderMoved();
    EXPECT_EQ(driver.Calls().size(), 1u);
    EXPECT_EQ(platform.Boxes().size(), 1u);
}

TEST_F(TintcheckAppTest, FailedStepsShowTheirBoxesAndTheCycleGoesOn) {
    struct Case {
        D2xxFunction function;
        const char* box;
    };
    const Case cases[] = {
        {D2xxFunction::SetBaudRate, "Error|FT_SetBaudRate - Invalid Parameter ..."},
        {D2xxFunction::ClrDtr, "Error|FT_ClrDTR - Invalid Parameter ..."},
        {D2xxFunction::Write, "Error|FT_Write - Invalid Parameter ..."},
        {D2xxFunction::Close, "Error|FT_Close - Invalid Parameter ..."},
    };
    for (const Case& c : cases) {
        // A new driver, platform, link and app for each case, so the failure and boxes of one case
        // do not carry into the next.
        halo::FakeD2xx freshDriver;
        FakeTintcheckPlatform freshPlatform;
        halo::DeviceLink freshLink{freshDriver.Api(), freshPlatform};
        TintcheckApp fresh{freshPlatform, freshLink};
        // Status 6 yields "Invalid Parameter"; since only a failed open ends a cycle early, the
        // write and close still run once each and the numbers are set.
        freshDriver.SetStatus(c.function, 6);
        freshPlatform.positions = {1, 2, 3};
        fresh.SendCycle();
        EXPECT_THAT(freshPlatform.Boxes(), ElementsAre(c.box));
        EXPECT_EQ(freshDriver.CallCount(D2xxFunction::Write), 1u);
        EXPECT_EQ(freshDriver.CallCount(D2xxFunction::Close), 1u);
        EXPECT_THAT(freshPlatform.labels, ElementsAre("1", "2", "3"));
        EXPECT_TRUE(freshPlatform.timerOn);
        EXPECT_EQ(freshPlatform.closeRequests, 0);
    }
}

TEST_F(TintcheckAppTest, TimerStaysOffWhileABoxOfTheCycleIsUp) {
    driver.SetStatus(D2xxFunction::Write, 4);
    bool timerOnDuringBox = true;
    // Records the timer's state at the moment the box is shown.
    platform.onBox = [&] { timerOnDuringBox = platform.timerOn; };
    app.SendCycle();
    EXPECT_FALSE(timerOnDuringBox);
    EXPECT_TRUE(platform.timerOn);
}

}  // namespace
}  // namespace tintcheck
