// The setup sequence and the port settings it passes to the driver.

#include <vector>

#include "tests/link/device_link_fixture.h"

namespace halo {
namespace {

using D = D2xxFunction;

// A fresh link has no handle, index and count 0, zeroed description and frame buffers, and every
// port setting zero except XonChar 0x11 and XoffChar 0x13.
TEST_F(DeviceLinkTest, StartsWithEmptyStateExceptXonAndXoff) {
    EXPECT_EQ(link.DeviceHandle, nullptr);
    EXPECT_EQ(link.DeviceIndex, 0);
    EXPECT_EQ(link.DeviceCount, 0u);
    EXPECT_EQ(link.DescriptionBuffer, (std::array<char, 50>{}));
    EXPECT_EQ(link.PortParams.BaudRate, 0u);
    EXPECT_EQ(link.PortParams.WordLength, 0);
    EXPECT_EQ(link.PortParams.StopBits, 0);
    EXPECT_EQ(link.PortParams.Parity, 0);
    EXPECT_EQ(link.PortParams.FlowControl, 0);
    EXPECT_EQ(link.PortParams.XonChar, 0x11);
    EXPECT_EQ(link.PortParams.XoffChar, 0x13);
    EXPECT_EQ(link.FrameBuffer, (std::array<std::uint8_t, 32768>{}));
}

// Both presets set 115200 baud, 8-bit words and zero stop bits, parity and flow control; they
// differ only in the Xon and Xoff characters, which SetTintcheckPortParams keeps at 0x11 and 0x13
// and SetHalovanePortParams sets to 0.
TEST_F(DeviceLinkTest, ProgramsWriteTheirPortSettings) {
    link.SetTintcheckPortParams();
    EXPECT_EQ(link.PortParams.BaudRate, 115200u);
    EXPECT_EQ(link.PortParams.WordLength, 8);
    EXPECT_EQ(link.PortParams.StopBits, 0);
    EXPECT_EQ(link.PortParams.Parity, 0);
    EXPECT_EQ(link.PortParams.FlowControl, 0);
    EXPECT_EQ(link.PortParams.XonChar, 0x11);
    EXPECT_EQ(link.PortParams.XoffChar, 0x13);

    link.SetHalovanePortParams();
    EXPECT_EQ(link.PortParams.BaudRate, 115200u);
    EXPECT_EQ(link.PortParams.WordLength, 8);
    EXPECT_EQ(link.PortParams.StopBits, 0);
    EXPECT_EQ(link.PortParams.Parity, 0);
    EXPECT_EQ(link.PortParams.FlowControl, 0);
    EXPECT_EQ(link.PortParams.XonChar, 0);
    EXPECT_EQ(link.PortParams.XoffChar, 0);
}

// The initializer fills PortParams in field order: baud, word length, stop bits, parity, flow
// control, Xon, Xoff. Every call must carry the link's handle, and the timeouts RunSetupSequence
// passes are 1000 for reading and 500 for writing.
TEST_F(DeviceLinkTest, SetupPassesTheHandleAndEachPortSettingInItsPlace) {
    int device = 0;
    link.DeviceHandle = &device;
    // Distinct values, so that a swapped or truncated argument shows.
    link.PortParams = {230400, 7, 2, 1, 0x0400, 0x21, 0x23};
    link.RunSetupSequence();

    const std::vector<FakeD2xxCall>& calls = driver.Calls();
    ASSERT_EQ(driver.FunctionsCalled(),
              (std::vector<D2xxFunction>{D::SetBaudRate, D::SetDataCharacteristics,
                                         D::SetFlowControl, D::SetTimeouts, D::ClrRts, D::ClrDtr}));
    for (const FakeD2xxCall& call : calls) {
        EXPECT_EQ(call.handle, &device);
    }
    EXPECT_EQ(calls[0].baudRate, 230400u);
    EXPECT_EQ(calls[1].wordLength, 7);
    EXPECT_EQ(calls[1].stopBits, 2);
    EXPECT_EQ(calls[1].parity, 1);
    EXPECT_EQ(calls[2].flowControl, 0x0400);
    EXPECT_EQ(calls[2].xonChar, 0x21);
    EXPECT_EQ(calls[2].xoffChar, 0x23);
    EXPECT_EQ(calls[3].readTimeout, 1000u);
    EXPECT_EQ(calls[3].writeTimeout, 500u);
    EXPECT_TRUE(dialogs.shown.empty());
}

// A different failure on every step shows the sequence never stops early: six calls and six boxes,
// in call order. Status 7 on the first step gives an empty box, as any unexplained status does.
TEST_F(DeviceLinkTest, SetupRunsEveryStepWhenEachFailsWithOneBoxEach) {
    driver.SetStatus(D::SetBaudRate, 7);
    driver.SetStatus(D::SetDataCharacteristics, kFtInvalidParameter);
    driver.SetStatus(D::SetFlowControl, kFtIoError);
    driver.SetStatus(D::SetTimeouts, kFtInvalidHandle);
    driver.SetStatus(D::ClrRts, kFtDeviceNotOpened);
    driver.SetStatus(D::ClrDtr, kFtInsufficientResources);
    link.RunSetupSequence();

    EXPECT_EQ(driver.Calls().size(), 6u);
    EXPECT_EQ(dialogs.shown, (std::vector<DialogRecord>{
                                 ErrorBox(""),
                                 ErrorBox("FT_SetDataCharacteristics - Invalid Parameter ..."),
                                 ErrorBox("FT_SetFlowControl - General IO Error..."),
                                 ErrorBox("FT_SetTimeouts - Invalid Handle..."),
                                 ErrorBox("FT_ClrRTS - Device Not Opened..."),
                                 ErrorBox("FT_ClrDTR - Insufficient Resources..."),
                             }));
}

}  // namespace
}  // namespace halo
