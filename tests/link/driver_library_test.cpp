// Loading the driver library when it is missing or incomplete: one clear box, and then every
// operation behaves as with no device attached.

#include <string>
#include <vector>

#include "link/driver_library.h"
#include "tests/link/device_link_fixture.h"

namespace halo {
namespace {

#if defined(_WIN32)
// A library name the loader is expected not to find, and the placement phrase the box uses on this
// platform.
constexpr const char* kMissingLibrary = "halo-no-such-driver.dll";
constexpr const char* kPlacement = "next to this program";
// A library that is always there but has none of the driver's functions.
constexpr const char* kUnrelatedLibrary = "kernel32.dll";
#else
// On other platforms libm.so.6 serves as the library that loads but has none of the driver's
// functions.
constexpr const char* kMissingLibrary = "libhalo-no-such-driver.so";
constexpr const char* kPlacement = "where the system's library loader finds it";
constexpr const char* kUnrelatedLibrary = "libm.so.6";
#endif

// The whole box text is compared: it names the library twice and ends with the platform's
// placement hint.
TEST(DriverLibrary, MissingLibraryShowsOneBoxNamingItAndWhatToInstall) {
    FakeDialogs dialogs;
    LoadDriverLibrary(dialogs, kMissingLibrary);
    const std::string name = kMissingLibrary;
    const DialogRecord expected = {
        "Error",
        "The FTDI D2XX driver library " + name +
            " could not be loaded. Install the FTDI D2XX driver from the controller's maker, "
            "or put " +
            name + " " + kPlacement + ".",
    };
    EXPECT_EQ(dialogs.shown, std::vector<DialogRecord>{expected});
}

// Only FT_ListDevices, the first function looked up, is named. The table returned still works: its
// ListDevices reports no device and leaves the count at 7.
TEST(DriverLibrary, LibraryWithoutTheDriverFunctionsShowsOneBoxNamingTheFirstMissing) {
    FakeDialogs dialogs;
    const D2xxApi api = LoadDriverLibrary(dialogs, kUnrelatedLibrary);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].caption, "Error");
    EXPECT_NE(dialogs.shown[0].text.find(std::string(kUnrelatedLibrary) +
                                         " does not provide FT_ListDevices."),
              std::string::npos)
        << dialogs.shown[0].text;
    std::uint32_t count = 7;
    EXPECT_EQ(api.ListDevices(&count, nullptr, kFtListNumberOnly), kFtDeviceNotFound);
    EXPECT_EQ(count, 7u);
}

// The load's own box is cleared so only the operations' boxes remain. With DeviceCount 1 kept by
// the failed count, OpenAtStartup opens by index, fails and skips setup; RunSetupSequence then
// runs all six steps with one box each, giving twelve boxes in call order.
TEST(DriverLibrary, WithoutTheLibraryEveryOperationFindsNoDeviceAndReportsIt) {
    FakeDialogs dialogs;
    const D2xxApi api = LoadDriverLibrary(dialogs, kMissingLibrary);
    dialogs.shown.clear();

    DeviceLink link(api, dialogs);
    int sentinel = 0;
    link.DeviceHandle = &sentinel;
    link.DeviceCount = 1;
    link.SetHalovanePortParams();
    EXPECT_EQ(link.OpenAtStartup("Halo Controller"), kFtDeviceNotFound);
    EXPECT_EQ(link.OpenByDescription("Halo Controller"), kFtDeviceNotFound);
    link.RunSetupSequence();
    EXPECT_EQ(link.GetQueueStatus(), kFtDeviceNotFound);
    EXPECT_EQ(link.WriteBuffer(10), 0u);
    EXPECT_EQ(link.CloseDevice(), kFtDeviceNotFound);

    // The no-driver functions leave their outputs alone.
    EXPECT_EQ(link.DeviceHandle, &sentinel);
    EXPECT_EQ(link.DeviceCount, 1u);

    std::vector<std::string> texts;
    for (const DialogRecord& box : dialogs.shown) {
        EXPECT_EQ(box.caption, "Error");
        texts.push_back(box.text);
    }
    const std::string reason = " - Device Not Found....";
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "GetFTDeviceCount" + reason,
                         "FT_Open" + reason,
                         "Open_USB_Device_By_Device_Description" + reason,
                         "FT_SetBaudRate" + reason,
                         "FT_SetDataCharacteristics" + reason,
                         "FT_SetFlowControl" + reason,
                         "FT_SetTimeouts" + reason,
                         "FT_ClrRTS" + reason,
                         "FT_ClrDTR" + reason,
                         "FT_GetQueueStatus" + reason,
                         "FT_Write" + reason,
                         "FT_Close" + reason,
                     }));
}

}  // namespace
}  // namespace halo
