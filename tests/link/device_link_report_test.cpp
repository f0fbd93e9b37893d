// Error boxes of failed driver calls: the report name of each operation and the reason text.

#include <functional>
#include <string>
#include <vector>

#include "tests/link/device_link_fixture.h"

namespace halo {
namespace {

using D = D2xxFunction;

struct ReasonCase {
    FtStatus status;
    std::string expectedText;
};

// Statuses 1 to 6 each map to a fixed reason after " - " and the report name; the trailing dots
// differ per reason and status 6 has a space before them, all compared exactly. Any other status,
// up to the largest 32-bit value, still shows a box, with empty text. The shown list is cleared
// per row so each row must produce exactly one box.
TEST_F(DeviceLinkTest, ReportTextIsReportNameAndReasonForStatusesOneToSix) {
    const std::vector<ReasonCase> cases = {
        {1, "FT_Write - Invalid Handle..."},
        {2, "FT_Write - Device Not Found...."},
        {3, "FT_Write - Device Not Opened..."},
        {4, "FT_Write - General IO Error..."},
        {5, "FT_Write - Insufficient Resources..."},
        {6, "FT_Write - Invalid Parameter ..."},
        // Statuses the box does not explain show an empty box: no name, no reason.
        {7, ""},
        {18, ""},
        {0xFFFFFFFFu, ""},
    };
    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(c.status);
        dialogs.shown.clear();
        driver.SetStatus(D::Write, c.status);
        link.WriteBuffer(10);
        EXPECT_EQ(dialogs.shown, std::vector<DialogRecord>{ErrorBox(c.expectedText)});
    }
}

// ReportStatus shows exactly one box per call under the name it is given; status 8 gives an empty
// box rather than none.
TEST_F(DeviceLinkTest, ReportStatusShowsNothingElse) {
    link.ReportStatus("FT_ClrDTR", 6);
    link.ReportStatus("FT_ClrDTR", 8);
    EXPECT_EQ(dialogs.shown, (std::vector<DialogRecord>{
                                 ErrorBox("FT_ClrDTR - Invalid Parameter ..."), ErrorBox("")}));
}

struct OperationCase {
    const char* reportName;
    D2xxFunction function;
    std::function<FtStatus(DeviceLink&)> run;
};

// Pairs each operation with the driver function it must call and the name its box uses; several
// names differ from the method, such as GetDeviceCount reporting as GetFTDeviceCount and
// OpenByDescription as Open_USB_Device_By_Device_Description.
std::vector<OperationCase> AllOperations() {
    return {
        {"GetFTDeviceCount", D::ListDevices, [](DeviceLink& l) { return l.GetDeviceCount(); }},
        {"FT_Open", D::Open, [](DeviceLink& l) { return l.OpenByIndex(); }},
        {"Open_USB_Device_By_Device_Description", D::OpenEx,
         [](DeviceLink& l) { return l.OpenByDescription("Controller"); }},
        {"FT_SetBaudRate", D::SetBaudRate, [](DeviceLink& l) { return l.SetBaudRate(); }},
        {"FT_SetDataCharacteristics", D::SetDataCharacteristics,
         [](DeviceLink& l) { return l.SetDataCharacteristics(); }},
        {"FT_SetFlowControl", D::SetFlowControl, [](DeviceLink& l) { return l.SetFlowControl(); }},
        {"FT_SetTimeouts", D::SetTimeouts, [](DeviceLink& l) { return l.SetTimeouts(1000, 500); }},
        {"FT_ClrRTS", D::ClrRts, [](DeviceLink& l) { return l.ClearRts(); }},
        {"FT_ClrDTR", D::ClrDtr, [](DeviceLink& l) { return l.ClearDtr(); }},
        {"FT_GetQueueStatus", D::GetQueueStatus, [](DeviceLink& l) { return l.GetQueueStatus(); }},
        {"FT_Close", D::Close, [](DeviceLink& l) { return l.CloseDevice(); }},
    };
}

// Each operation runs once succeeding, with no box, then once failing, returning the driver's
// status and showing one box under its name. The final check of exactly two calls to that function
// proves each run makes one driver call and nothing more.
TEST_F(DeviceLinkTest, EachOperationCallsItsDriverFunctionOnceAndReportsUnderItsName) {
    for (const OperationCase& op : AllOperations()) {
        SCOPED_TRACE(op.reportName);
        driver.ClearCalls();
        dialogs.shown.clear();

        driver.SetStatus(op.function, kFtOk);
        EXPECT_EQ(op.run(link), kFtOk);
        EXPECT_TRUE(dialogs.shown.empty());

        driver.SetStatus(op.function, kFtIoError);
        EXPECT_EQ(op.run(link), kFtIoError);  // handed back unchanged
        EXPECT_EQ(dialogs.shown, std::vector<DialogRecord>{ErrorBox(std::string(op.reportName) +
                                                                    " - General IO Error...")});
        EXPECT_EQ(driver.FunctionsCalled(), (std::vector<D2xxFunction>{op.function, op.function}));
    }
}

// WriteBuffer returns a byte count rather than a status, so a failed write returns 0 and is
// checked apart from the other operations.
TEST_F(DeviceLinkTest, FailedWriteReportsUnderFtWriteAndReturnsNothingWritten) {
    driver.SetStatus(D::Write, kFtIoError);
    EXPECT_EQ(link.WriteBuffer(10), 0u);
    EXPECT_EQ(dialogs.shown, std::vector<DialogRecord>{ErrorBox("FT_Write - General IO Error...")});
}

}  // namespace
}  // namespace halo
