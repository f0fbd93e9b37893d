// Choosing the driver on a POSIX system: a port named with --port, else the vendor's library
// when it loads and is complete, else (quietly) the built-in serial driver.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/device_link.h"
#include "link/driver_choice.h"
#include "tests/link/posix/serial_test_support.h"
#include "tools/fakes/fake_dialogs.h"

namespace halo {
namespace {

using testing::FakeSysfs;
using testing::PtyPair;
using testing::TempDir;

// The built-in driver is the one table with a LastErrorDetail. (Asking SerialPortDriver for
// its table would set it up anew, so the test does not.)
bool IsBuiltIn(const D2xxApi& api) {
    return api.LastErrorDetail != nullptr;
}

class DriverChoiceTest : public ::testing::Test {
  protected:
    DriverChoiceTest() : sysfs(dir.Path() / "sys") {
        sysfs.AddUsbPort({.name = "ttyUSB0", .bus = "1-2", .product = "Halo Controller"});
        sysfs.AddUsbPort({.name = "ttyUSB1", .bus = "1-3", .product = "FT232R USB UART"});
        places.sysfsRoot = sysfs.Root().native();
        places.devRoot = "/nonexistent-dev";
    }

    std::uint32_t Count(const D2xxApi& api) {
        std::uint32_t count = 0;
        EXPECT_EQ(api.ListDevices(&count, nullptr, kFtListNumberOnly), kFtOk);
        return count;
    }

    TempDir dir;
    FakeSysfs sysfs;
    DriverChoicePlaces places;
    FakeDialogs dialogs;
};

TEST_F(DriverChoiceTest, PortGivenUsesTheBuiltInDriverOnThatDeviceEvenWithTheVendorLibrary) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    places.libraryName = HALO_STANDIN_LIBRARY_PATH;
    const D2xxApi api = ChooseDriver(dialogs, pty.SlavePath(), places);
    EXPECT_TRUE(IsBuiltIn(api));
    EXPECT_EQ(Count(api), 1u);

    DeviceLink link(api, dialogs);
    link.SetHalovanePortParams();
    ASSERT_EQ(link.OpenAtStartup("Halo Controller"), kFtOk);
    link.FrameBuffer[0] = 0xFF;
    EXPECT_EQ(link.WriteBuffer(1), 1u);
    EXPECT_EQ(pty.Read(1), std::vector<std::uint8_t>{0xFF});
    EXPECT_EQ(link.CloseDevice(), kFtOk);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(DriverChoiceTest, CompleteVendorLibraryIsUsedWhenNoPortIsGiven) {
    places.libraryName = HALO_STANDIN_LIBRARY_PATH;
    const D2xxApi api = ChooseDriver(dialogs, {}, places);
    EXPECT_FALSE(IsBuiltIn(api));
    EXPECT_EQ(Count(api), 1u);  // the stand-in's one device, not the two fake FTDI ports
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(DriverChoiceTest, MissingOrIncompleteVendorLibraryQuietlyGivesTheBuiltInDriver) {
    for (const char* library : {"libhalo-no-such-driver.so", "libm.so.6"}) {
        SCOPED_TRACE(library);
        places.libraryName = library;
        const D2xxApi api = ChooseDriver(dialogs, {}, places);
        EXPECT_TRUE(IsBuiltIn(api));
        EXPECT_EQ(Count(api), 2u);  // the FTDI ports of the fake sysfs
        EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown[0].text;
    }
}

}  // namespace
}  // namespace halo
