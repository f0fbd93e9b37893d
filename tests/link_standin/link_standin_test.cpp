// The device link against the stand-in driver library, loaded at run time as the real driver
// is. Each suite is one scenario: CTest runs it in a process of its own with the stand-in
// scripted through the environment (see CMakeLists.txt), and the stand-in's log shows what
// reached the "driver".

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "link/device_link.h"
#include "link/driver_library.h"
#include "tests/link_standin/standin_log.h"
#include "tools/fakes/fake_dialogs.h"

namespace halo {
namespace {

using Lines = std::vector<std::string>;

// False when HALO_STANDIN_SCENARIO is unset, so every suite skips outside its own CTest run.
bool InScenario(std::string_view suite) {
    const char* scenario = std::getenv("HALO_STANDIN_SCENARIO");
    return scenario != nullptr && suite == scenario;
}

// GTEST_SKIP returns from the test body, so nothing after this line runs in another scenario.
#define REQUIRE_SCENARIO(suite)                                                      \
    if (!InScenario(suite)) {                                                        \
        GTEST_SKIP() << "runs only with the stand-in scripted for " << suite << " "; \
    }

DialogRecord ErrorBox(std::string text) {
    return {"Error", std::move(text)};
}

// The six calls the link makes after opening with the Halovane parameters, in this order: baud,
// 8/0/0 framing, flow 0 with both characters 0, timeouts of 1000 and 500, then RTS and DTR
// cleared.
const Lines kSetupLines = {
    "FT_SetBaudRate handle=0x10000 baud=115200 status=0",
    "FT_SetDataCharacteristics handle=0x10000 wordLength=8 stopBits=0 parity=0 status=0",
    "FT_SetFlowControl handle=0x10000 flowControl=0 xon=0 xoff=0 status=0",
    "FT_SetTimeouts handle=0x10000 read=1000 write=500 status=0",
    "FT_ClrRts handle=0x10000 status=0",
    "FT_ClrDtr handle=0x10000 status=0",
};

// Concatenates the parts in the order given.
Lines Join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// One device carrying "Halo Controller"; loaded by the driver's usual name.
TEST(StandinOneDevice, HalovaneRunOpensSetsUpWritesAndCloses) {
    REQUIRE_SCENARIO("StandinOneDevice");
    StandinLog log;
    FakeDialogs dialogs;
    // Load failures arrive as dialogs; shown[0] is only read when the assertion fails, which means
    // shown is not empty.
    const D2xxApi api = LoadDriverLibrary(dialogs);
    ASSERT_TRUE(dialogs.shown.empty()) << dialogs.shown[0].text;

    DeviceLink link(api, dialogs);
    link.SetHalovanePortParams();
    // With one device, or none, the startup open goes by index 0 after FT_ListDevices, as the
    // expected log shows; with three devices it opens by description.
    EXPECT_EQ(link.OpenAtStartup("Halo Controller"), kFtOk);
    EXPECT_EQ(link.DeviceCount, 1u);
    EXPECT_EQ(link.GetQueueStatus(), kFtOk);
    link.FrameBuffer[0] = 0xFF;
    link.FrameBuffer[1] = 0x0A;
    link.FrameBuffer[2] = 0x0B;
    link.FrameBuffer[3] = 0x0C;
    // The write below sends 4 bytes, so the log must show FF0A0B0C without EE.
    link.FrameBuffer[4] = 0xEE;  // behind the frame: must not be sent
    EXPECT_EQ(link.WriteBuffer(4), 4u);
    EXPECT_EQ(link.CloseDevice(), kFtOk);
    EXPECT_TRUE(dialogs.shown.empty());

    // A closed device's handle is no longer valid.
    EXPECT_EQ(link.GetQueueStatus(), kFtInvalidHandle);
    EXPECT_EQ(dialogs.shown,
              std::vector<DialogRecord>{ErrorBox("FT_GetQueueStatus - Invalid Handle...")});

    EXPECT_EQ(
        log.NewLines(),
        Join({{"FT_ListDevices flags=0x80000000 arg2=0x0 count=1 status=0",
               "FT_Open index=0 handle=0x10000 status=0"},
              kSetupLines,
              {"FT_GetQueueStatus handle=0x10000 rx=0 status=0",
               "FT_Write handle=0x10000 count=4 bytes=FF0A0B0C written=4 status=0",
               "FT_Close handle=0x10000 status=0", "FT_GetQueueStatus handle=0x10000 status=1"}}));
}

TEST(StandinOneDevice, TintcheckCyclesOpenAndCloseTheDeviceEachTime) {
    REQUIRE_SCENARIO("StandinOneDevice");
    StandinLog log;
    FakeDialogs dialogs;
    DeviceLink link(LoadDriverLibrary(dialogs), dialogs);
    link.SetTintcheckPortParams();
    link.FrameBuffer.fill(0x55);
    // Unlike Halovane's setup in kSetupLines, the flow line carries the start and stop characters
    // 17 and 19.
    const Lines cycleStart = {
        "FT_Open index=0 handle=0x10000 status=0",
        "FT_SetBaudRate handle=0x10000 baud=115200 status=0",
        "FT_SetDataCharacteristics handle=0x10000 wordLength=8 stopBits=0 parity=0 status=0",
        "FT_SetFlowControl handle=0x10000 flowControl=0 xon=17 xoff=19 status=0",
        "FT_SetTimeouts handle=0x10000 read=1000 write=500 status=0",
        "FT_ClrRts handle=0x10000 status=0",
        "FT_ClrDtr handle=0x10000 status=0",
    };
    Lines expected;
    // Two full cycles; in each one OpenByIndex and RunSetupSequence are called separately, with no
    // FT_ListDevices first.
    for (const std::uint8_t red : {std::uint8_t{0}, std::uint8_t{255}}) {
        ASSERT_EQ(link.OpenByIndex(), kFtOk);
        link.RunSetupSequence();
        link.FrameBuffer[0] = 0xFF;
        // A 10-byte frame: header FF, then three 3-byte slots at 1..3, 4..6 and 7..9. With red 255
        // each slot reads FF 80 00, and the log shows FF followed by FF8000 three times.
        for (int slot = 0; slot < 3; ++slot) {
            link.FrameBuffer[1 + 3 * slot] = red;
            link.FrameBuffer[2 + 3 * slot] = 0x80;
            link.FrameBuffer[3 + 3 * slot] = 0x00;
        }
        EXPECT_EQ(link.WriteBuffer(10), 10u);
        EXPECT_EQ(link.CloseDevice(), kFtOk);
        const std::string rgb = red == 0 ? "008000" : "FF8000";
        expected.insert(expected.end(), cycleStart.begin(), cycleStart.end());
        expected.push_back("FT_Write handle=0x10000 count=10 bytes=FF" + rgb + rgb + rgb +
                           " written=10 status=0");
        expected.push_back("FT_Close handle=0x10000 status=0");
    }
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(log.NewLines(), expected);
}

// Three devices; only the third carries "Halo Controller".
TEST(StandinSeveralDevices, StartupOpensOnlyTheDeviceCarryingTheDescription) {
    REQUIRE_SCENARIO("StandinSeveralDevices");
    StandinLog log;
    FakeDialogs dialogs;
    DeviceLink link(LoadDriverLibrary(dialogs), dialogs);
    link.SetHalovanePortParams();

    // No device matches, so FT_OpenEx returns status 2 and the link reports it under its own box
    // title; the space is logged as %20.
    EXPECT_EQ(link.OpenAtStartup("Other Controller"), kFtDeviceNotFound);
    EXPECT_EQ(dialogs.shown, std::vector<DialogRecord>{ErrorBox(
                                 "Open_USB_Device_By_Device_Description - Device Not Found....")});
    EXPECT_EQ(log.NewLines(),
              (Lines{"FT_ListDevices flags=0x80000000 arg2=0x0 count=3 status=0",
                     "FT_OpenEx description=Other%20Controller flags=0x2 status=2"}));

    dialogs.shown.clear();
    EXPECT_EQ(link.OpenAtStartup("Halo Controller"), kFtOk);
    EXPECT_TRUE(dialogs.shown.empty());
    Lines lines = log.NewLines();
    // FT_ListDevices, FT_OpenEx and the six setup lines; the setup calls use the handle that
    // FT_OpenEx returned, not the 0x10000 of the one-device scenario.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1],
              "FT_OpenEx description=Halo%20Controller flags=0x2 handle=0x10200 status=0");
    EXPECT_EQ(lines[2], "FT_SetBaudRate handle=0x10200 baud=115200 status=0");
    EXPECT_EQ(lines[7], "FT_ClrDtr handle=0x10200 status=0");
}

TEST(StandinSeveralDevices, LongDescriptionReachesTheDriverAsItsFirst49Characters) {
    REQUIRE_SCENARIO("StandinSeveralDevices");
    StandinLog log;
    FakeDialogs dialogs;
    DeviceLink link(LoadDriverLibrary(dialogs), dialogs);
    // 50 a's and then 10 b's: the driver gets only the first 49 characters, all a's, and since no
    // device carries them the open fails with status 2.
    const std::string sixty = std::string(50, 'a') + std::string(10, 'b');
    EXPECT_EQ(link.OpenByDescription(sixty), kFtDeviceNotFound);
    EXPECT_EQ(log.NewLines(),
              Lines{"FT_OpenEx description=" + std::string(49, 'a') + " flags=0x2 status=2"});
}

TEST(StandinNoDevice, StartupReportsTheOpenAndSetsNothingUp) {
    REQUIRE_SCENARIO("StandinNoDevice");
    StandinLog log;
    FakeDialogs dialogs;
    DeviceLink link(LoadDriverLibrary(dialogs), dialogs);
    link.SetHalovanePortParams();
    // The failed open leaves the handle null, so no setup call is made, and the queue check below
    // passes handle 0x0 and fails with status 1.
    EXPECT_EQ(link.OpenAtStartup("Halo Controller"), kFtDeviceNotFound);
    EXPECT_EQ(link.GetQueueStatus(), kFtInvalidHandle);
    EXPECT_EQ(dialogs.shown, (std::vector<DialogRecord>{
                                 ErrorBox("FT_Open - Device Not Found...."),
                                 ErrorBox("FT_GetQueueStatus - Invalid Handle..."),
                             }));
    EXPECT_EQ(log.NewLines(),
              (Lines{"FT_ListDevices flags=0x80000000 arg2=0x0 count=0 status=0",
                     "FT_Open index=0 status=2", "FT_GetQueueStatus handle=0x0 status=1"}));
}

// Writes fail with 4, timeouts with 7, and the health check fails with 4 after 5 calls.
TEST(StandinScriptedFailures, ScriptedStatusesReachTheLinkAndItsBoxes) {
    REQUIRE_SCENARIO("StandinScriptedFailures");
    StandinLog log;
    FakeDialogs dialogs;
    DeviceLink link(LoadDriverLibrary(dialogs), dialogs);
    link.SetHalovanePortParams();
    EXPECT_EQ(link.OpenAtStartup("Halo Controller"), kFtOk);
    // The status-7 failure of FT_SetTimeouts raises one box with empty text, yet the open still
    // returns kFtOk and setup goes on to clear RTS and DTR.
    EXPECT_EQ(dialogs.shown, std::vector<DialogRecord>{ErrorBox("")});  // status 7
    dialogs.shown.clear();

    link.FrameBuffer[0] = 0xFF;
    int ticks = 0;
    // Each tick is one queue check and one write; the scripted check succeeds 5 times and fails on
    // the sixth, and the bound of 100 ends the loop if it never failed.
    while (link.GetQueueStatus() == kFtOk && ticks < 100) {
        ++ticks;
        // The write fails with status 4, so WriteBuffer reports 0 bytes written.
        EXPECT_EQ(link.WriteBuffer(1), 0u);
    }
    EXPECT_EQ(ticks, 5);
    std::vector<DialogRecord> expectedBoxes(5, ErrorBox("FT_Write - General IO Error..."));
    expectedBoxes.push_back(ErrorBox("FT_GetQueueStatus - General IO Error..."));
    EXPECT_EQ(dialogs.shown, expectedBoxes);

    const Lines lines = log.NewLines();
    // 8 lines for listing, opening and setup, then 5 queue-check and write pairs, then the final
    // failing check: 19 in all.
    ASSERT_EQ(lines.size(), 8u + 5u * 2u + 1u);
    // Index 5 counts FT_ListDevices 0, FT_Open 1, baud 2, framing 3 and flow 4; ClrRts and ClrDtr
    // take 6 and 7, so 8 is the first queue check.
    EXPECT_EQ(lines[5], "FT_SetTimeouts handle=0x10000 read=1000 write=500 status=7");
    EXPECT_EQ(lines[8], "FT_GetQueueStatus handle=0x10000 rx=0 status=0");
    // A scripted failure still logs what was offered, but nothing the driver would write.
    EXPECT_EQ(lines[9], "FT_Write handle=0x10000 count=1 bytes=FF status=4");
    EXPECT_EQ(lines.back(), "FT_GetQueueStatus handle=0x10000 status=4");
}

// Unplugged after two writes, found again after two failed opens.
TEST(StandinUnplugged, ALostDeviceFailsItsCallsAndANewOneOpensLater) {
    REQUIRE_SCENARIO("StandinUnplugged");
    StandinLog log;
    FakeDialogs dialogs;
    // These calls go straight through the loaded API with no DeviceLink, so no dialog is raised
    // and only the returned statuses are checked.
    const D2xxApi api = LoadDriverLibrary(dialogs);
    FtHandle handle = nullptr;
    std::uint32_t count = 0;
    std::uint32_t written = 0;
    std::uint8_t byte = 0xFF;
    ASSERT_EQ(api.Open(0, &handle), kFtOk);
    EXPECT_EQ(api.Write(handle, &byte, 1, &written), kFtOk);
    EXPECT_EQ(api.Write(handle, &byte, 1, &written), kFtOk);  // the last before the unplug
    // The first call after the second write finds the device gone and fails with kFtIoError.
    EXPECT_EQ(api.GetQueueStatus(handle, &count), kFtIoError);
    EXPECT_EQ(api.Write(handle, &byte, 1, &written), kFtIoError);
    EXPECT_EQ(api.ListDevices(&count, nullptr, kFtListNumberOnly), kFtOk);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(api.Open(0, &handle), kFtDeviceNotFound);
    EXPECT_EQ(api.Open(0, &handle), kFtDeviceNotFound);  // the second: plugged in again after it
    EXPECT_EQ(api.Open(0, &handle), kFtOk);
    EXPECT_EQ(api.GetQueueStatus(handle, &count), kFtOk);
    // Open, three writes, two queue checks, one listing and three opens make 10 lines.
    EXPECT_EQ(log.NewLines().size(), 10u);
}

// Two devices; loaded through the library's full path, with no search path set.
TEST(StandinByPath, LoadsFromAFullPath) {
    REQUIRE_SCENARIO("StandinByPath");
    StandinLog log;
    FakeDialogs dialogs;
    // HALO_STANDIN_LIBRARY_PATH must be defined by the build; the library is loaded from that full
    // path.
    DeviceLink link(LoadDriverLibrary(dialogs, HALO_STANDIN_LIBRARY_PATH), dialogs);
    ASSERT_TRUE(dialogs.shown.empty()) << dialogs.shown[0].text;
    // GetDeviceCount returns the status and stores the listed count, here 2, in DeviceCount.
    EXPECT_EQ(link.GetDeviceCount(), kFtOk);
    EXPECT_EQ(link.DeviceCount, 2u);
    EXPECT_EQ(log.NewLines(), Lines{"FT_ListDevices flags=0x80000000 arg2=0x0 count=2 status=0"});
}

}  // namespace
}  // namespace halo
