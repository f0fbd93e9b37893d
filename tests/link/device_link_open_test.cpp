// Opening the device: the driver arguments, the description copy and the start-up open.

#include <string>
#include <vector>

#include "tests/link/device_link_fixture.h"

namespace halo {
namespace {

using D = D2xxFunction;

// The six calls RunSetupSequence is expected to make, in this order, after a successful open; the
// startup cases append them to the count-and-open calls.
const std::vector<D2xxFunction> kSetupCalls = {D::SetBaudRate,    D::SetDataCharacteristics,
                                               D::SetFlowControl, D::SetTimeouts,
                                               D::ClrRts,         D::ClrDtr};

// Joins two call lists, first then rest; first is taken by value so a result can be built straight
// from a brace list.
std::vector<D2xxFunction> Then(std::vector<D2xxFunction> first,
                               const std::vector<D2xxFunction>& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

// GetDeviceCount must pass DeviceCount as the output and no second buffer, and the flags word is
// pinned to exactly 0x80000000u.
TEST_F(DeviceLinkTest, GetDeviceCountAsksForTheNumberOnlyIntoDeviceCount) {
    driver.deviceCount = 3;
    EXPECT_EQ(link.GetDeviceCount(), kFtOk);
    EXPECT_EQ(link.DeviceCount, 3u);
    const FakeD2xxCall& call = driver.Calls().at(0);
    EXPECT_EQ(call.arg1, &link.DeviceCount);
    EXPECT_EQ(call.arg2, nullptr);
    EXPECT_EQ(call.flags, 0x80000000u);
}

// Two distinct handles show that each open overwrites DeviceHandle with what the driver returns.
// OpenByIndex always asks for index 0, and OpenByDescription hands the driver the link's own
// DescriptionBuffer, not the caller's string, with flags 2.
TEST_F(DeviceLinkTest, OpensStoreTheDriversHandle) {
    int first = 0;
    int second = 0;
    driver.openHandle = &first;
    EXPECT_EQ(link.OpenByIndex(), kFtOk);
    EXPECT_EQ(link.DeviceHandle, &first);
    EXPECT_EQ(driver.Calls().at(0).deviceIndex, 0);

    driver.openHandle = &second;
    EXPECT_EQ(link.OpenByDescription("Controller"), kFtOk);
    EXPECT_EQ(link.DeviceHandle, &second);
    const FakeD2xxCall& call = driver.Calls().at(1);
    EXPECT_EQ(call.arg1, link.DescriptionBuffer.data());
    EXPECT_EQ(call.flags, 2u);
    EXPECT_EQ(call.description, "Controller");
}

struct DescriptionCase {
    std::string given;
    std::string driverSees;
};

// The buffer holds 50 chars, so at most 49 characters plus a zero reach the driver: the
// 60-character and 50-character texts are cut to 49, and the 49-digit text fits exactly. Because
// shorter texts follow longer ones, the check for a zero right after the copied text shows that
// each copy writes its own terminator rather than relying on a cleared buffer. The final byte
// stays zero throughout.
TEST_F(DeviceLinkTest, DescriptionReachesTheDriverAsAtMost49CharactersAndAZero) {
    const std::string sixty(60, 'x');
    const std::string digits = "0123456789012345678901234567890123456789012345678";  // 49
    const std::vector<DescriptionCase> cases = {
        {sixty, sixty.substr(0, 49)},
        {digits + "9", digits},
        {digits, digits},
        {"Halo Controller", "Halo Controller"},
        // After longer texts the buffer still holds old bytes: the zero at index 0 ends it.
        {"", ""},
    };
    for (const DescriptionCase& c : cases) {
        SCOPED_TRACE(c.given);
        driver.ClearCalls();
        link.OpenByDescription(c.given);
        EXPECT_EQ(driver.Calls().at(0).description, c.driverSees);
        EXPECT_EQ(link.DescriptionBuffer.at(c.driverSees.size()), '\0');
    }
    EXPECT_EQ(link.DescriptionBuffer.back(), '\0');
}

struct StartupCase {
    std::uint32_t deviceCount;
    std::vector<D2xxFunction> expectedCalls;
};

// Counts 0 and 1 open index 0 with Open; counts of 2 or more, up to the largest 32-bit value, open
// by description with OpenEx. Either way the six setup calls follow, DeviceCount keeps the
// driver's count, and no box is shown. A count of 0 still tries the index open.
TEST_F(DeviceLinkTest, StartupOpensByIndexUpToOneDeviceElseByDescription) {
    const std::vector<StartupCase> cases = {
        {0, Then({D::ListDevices, D::Open}, kSetupCalls)},
        {1, Then({D::ListDevices, D::Open}, kSetupCalls)},
        {2, Then({D::ListDevices, D::OpenEx}, kSetupCalls)},
        {9, Then({D::ListDevices, D::OpenEx}, kSetupCalls)},
        {0xFFFFFFFFu, Then({D::ListDevices, D::OpenEx}, kSetupCalls)},
    };
    for (const StartupCase& c : cases) {
        SCOPED_TRACE(c.deviceCount);
        driver.ClearCalls();
        driver.deviceCount = c.deviceCount;
        EXPECT_EQ(link.OpenAtStartup("Halo Controller"), kFtOk);
        EXPECT_EQ(driver.FunctionsCalled(), c.expectedCalls);
        EXPECT_EQ(link.DeviceCount, c.deviceCount);
        if (c.deviceCount >= 2) {
            EXPECT_EQ(driver.Calls().at(1).description, "Halo Controller");
        } else {
            EXPECT_EQ(driver.Calls().at(1).deviceIndex, 0);
        }
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

// A failed open makes OpenAtStartup return that status and show its box, and no setup call is
// made.
TEST_F(DeviceLinkTest, StartupWithoutDeviceReportsTheOpenAndSkipsTheSetup) {
    driver.deviceCount = 0;
    driver.SetStatus(D::Open, kFtDeviceNotFound);
    EXPECT_EQ(link.OpenAtStartup("Halo Controller"), kFtDeviceNotFound);
    EXPECT_EQ(driver.FunctionsCalled(), (std::vector<D2xxFunction>{D::ListDevices, D::Open}));
    EXPECT_EQ(dialogs.shown, std::vector<DialogRecord>{ErrorBox("FT_Open - Device Not Found....")});
}

// Among several devices a failed description open is not followed by an index open; the box
// carries the description open's report name.
TEST_F(DeviceLinkTest, StartupAmongSeveralDevicesTriesOnlyTheDescription) {
    driver.deviceCount = 2;
    driver.SetStatus(D::OpenEx, kFtDeviceNotFound);
    EXPECT_EQ(link.OpenAtStartup("Halo Controller"), kFtDeviceNotFound);
    EXPECT_EQ(driver.FunctionsCalled(), (std::vector<D2xxFunction>{D::ListDevices, D::OpenEx}));
    EXPECT_EQ(dialogs.shown, std::vector<DialogRecord>{ErrorBox(
                                 "Open_USB_Device_By_Device_Description - Device Not Found....")});
}

// The failed count still shows its box but does not stop startup, which returns the open's status.
TEST_F(DeviceLinkTest, StartupGoesOnWithTheCountAsItStandsWhenCountingFails) {
    // A failing count leaves DeviceCount at 0 here, so the first device is opened by index.
    driver.deviceCount = 5;
    driver.SetStatus(D::ListDevices, kFtIoError);
    EXPECT_EQ(link.OpenAtStartup("Halo Controller"), kFtOk);
    EXPECT_EQ(driver.FunctionsCalled(), Then({D::ListDevices, D::Open}, kSetupCalls));
    EXPECT_EQ(dialogs.shown,
              std::vector<DialogRecord>{ErrorBox("GetFTDeviceCount - General IO Error...")});
}

// A failing setup step shows its own box, yet OpenAtStartup returns kFtOk, the status of the open
// that preceded it.
TEST_F(DeviceLinkTest, StartupReturnsTheOpensStatusNotTheSetups) {
    driver.SetStatus(D::SetBaudRate, kFtInvalidParameter);
    EXPECT_EQ(link.OpenAtStartup("Halo Controller"), kFtOk);
    EXPECT_EQ(dialogs.shown,
              std::vector<DialogRecord>{ErrorBox("FT_SetBaudRate - Invalid Parameter ...")});
}

}  // namespace
}  // namespace halo
