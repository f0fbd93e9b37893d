// The driver's own reason for a failure, on the second line of the error box.

#include <string>
#include <vector>

#include "tests/link/device_link_fixture.h"

namespace halo {
namespace {

using D = D2xxFunction;

// What the tiny driver below reports as its reason; null stands for a driver that gives none.
const char* currentDetail = nullptr;
const char* DetailOfTheLastCall() {
    return currentDetail;
}

// The fake driver's table with a LastErrorDetail, as the built-in serial driver has.
class DeviceLinkDetailTest : public DeviceLinkTest {
  protected:
    static D2xxApi WithDetail(D2xxApi api) {
        api.LastErrorDetail = DetailOfTheLastCall;
        return api;
    }
    void TearDown() override { currentDetail = nullptr; }

    DeviceLink detailed{WithDetail(driver.Api()), dialogs};
};

TEST_F(DeviceLinkDetailTest, DetailFollowsTheKitsTextOnASecondLine) {
    currentDetail = "/dev/ttyUSB0 is busy: another program has it open.";
    driver.SetStatus(D::Open, kFtDeviceNotOpened);
    EXPECT_EQ(detailed.OpenByIndex(), kFtDeviceNotOpened);
    EXPECT_EQ(dialogs.shown, std::vector<DialogRecord>{ErrorBox(
                                 "FT_Open - Device Not Opened...\n/dev/ttyUSB0 is busy: another "
                                 "program has it open.")});
}

struct DetailCase {
    FtStatus status;
    const char* detail;
    std::string expectedText;
};

TEST_F(DeviceLinkDetailTest, SecondLineOnlyForExplainedStatusesWithANonEmptyDetail) {
    const std::vector<DetailCase> cases = {
        {1, "why", "FT_Write - Invalid Handle...\nwhy"},
        {4, "unplugged", "FT_Write - General IO Error...\nunplugged"},
        {6, "no such rate", "FT_Write - Invalid Parameter ...\nno such rate"},
        // No detail, or an empty one: the kit's text alone.
        {4, nullptr, "FT_Write - General IO Error..."},
        {5, "", "FT_Write - Insufficient Resources..."},
        // A status the box does not explain stays an empty box, detail or not.
        {7, "ignored", ""},
    };
    for (const DetailCase& c : cases) {
        SCOPED_TRACE(c.status);
        dialogs.shown.clear();
        currentDetail = c.detail;
        driver.SetStatus(D::Write, c.status);
        detailed.WriteBuffer(10);
        EXPECT_EQ(dialogs.shown, std::vector<DialogRecord>{ErrorBox(c.expectedText)});
    }
}

TEST_F(DeviceLinkDetailTest, LongDetailIsCutToTheBoxBufferWithoutOverrun) {
    const std::string longDetail(5000, 'x');
    currentDetail = longDetail.c_str();
    driver.SetStatus(D::Close, kFtIoError);
    detailed.CloseDevice();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const std::string& text = dialogs.shown[0].text;
    const std::string head = "FT_Close - General IO Error...\n";
    ASSERT_GT(text.size(), head.size());
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.find_first_not_of('x', head.size()), std::string::npos);
    EXPECT_LT(text.size(), longDetail.size());
}

}  // namespace
}  // namespace halo
