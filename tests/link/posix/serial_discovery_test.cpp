// Finding the FTDI ports among the system's serial ports, on fake sysfs trees laid out as the
// kernel lays out /sys; opening them by index and by description with the built-in driver.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "link/device_link.h"
#include "link/serial_discovery_posix.h"
#include "link/serial_driver_posix.h"
#include "tests/link/posix/serial_test_support.h"
#include "tools/fakes/fake_dialogs.h"

namespace halo {
namespace {

using testing::FakeSysfs;
using testing::PtyPair;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

// Copies the port names in list order, taking only the first `count` entries, so that tests can
// compare both which ports were found and the order they were found in.
std::vector<std::string> Names(const serial::UsbSerialPortList& list) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < list.count; ++i) {
        names.emplace_back(list.ports[i].name.data());
    }
    return names;
}

// A system's serial ports: a fake sysfs and a /dev folder whose nodes lead to pseudo-terminals.
class SerialDiscoveryTest : public ::testing::Test {
  protected:
    // `dir` is declared before `sysfs`, so it is built first and `dir.Path()` is already valid
    // here; the fake /dev folder is created up front so that `Node` can place symlinks in it.
    SerialDiscoveryTest() : sysfs(dir.Path() / "sys") {
        std::filesystem::create_directories(DevRoot());
    }

    std::filesystem::path DevRoot() const { return dir.Path() / "dev"; }

    // The tty's node in the fake /dev leads to `pty`'s slave.
    void Node(const std::string& name, const PtyPair& pty) {
        // The driver opens DevRoot()/name, so this link makes that open land on the
        // pseudo-terminal's slave, whose master the test reads.
        std::filesystem::create_symlink(pty.SlavePath(), DevRoot() / name);
    }

    // The non-FTDI ports every tree gets: an Arduino on cdc_acm, a platform UART, consoles.
    void AddOtherPorts() {
        // This port has Arduino's vendor 2341, not FTDI's, so a listing for the FTDI vendor must
        // skip it.
        sysfs.AddUsbPort({.name = "ttyACM0",
                          .bus = "1-4",
                          .idVendor = "2341",
                          .idProduct = "0043",
                          .product = "Arduino Uno",
                          .serial = "7543"});
        // These are platform UARTs and virtual ttys with no USB device, so they carry no vendor at
        // all and are never listed.
        sysfs.AddPlatformPort("ttyS0");
        sysfs.AddPlatformPort("ttyS1");
        sysfs.AddVirtualTty("tty0");
        sysfs.AddVirtualTty("ptmx");
    }

    serial::UsbSerialPortList List() const {
        serial::UsbSerialPortList list;
        // Only ports whose USB vendor equals kFtdiVendorId end up in the list.
        serial::ListUsbSerialPorts(sysfs.Root().c_str(), serial::kFtdiVendorId, list);
        return list;
    }

    // Points the driver at the fake sysfs and /dev trees instead of the real ones, so device
    // indexes and nodes come from this test's tree.
    D2xxApi Driver() const {
        const std::filesystem::path devRoot = DevRoot();
        SerialDriverConfig config;
        config.sysfsRoot = sysfs.Root().native();
        config.devRoot = devRoot.native();
        return SerialPortDriver(config);  // keeps copies of the paths
    }

    static DialogRecord ErrorBox(std::string text) { return {"Error", std::move(text)}; }

    TempDir dir;
    FakeSysfs sysfs;
};

TEST_F(SerialDiscoveryTest, WithoutAnFtdiPortNothingIsCountedAndTheBoxSaysWhatToDo) {
    AddOtherPorts();
    EXPECT_EQ(List().count, 0u);

    FakeDialogs dialogs;
    DeviceLink link(Driver(), dialogs);
    // Starts from a stale count of 5, so the expected 0 shows that OpenAtStartup stores the new
    // count rather than keeping the old one.
    link.DeviceCount = 5;
    link.SetHalovanePortParams();
    EXPECT_EQ(link.OpenAtStartup("Halo Controller"), kFtDeviceNotFound);
    EXPECT_EQ(link.DeviceCount, 0u);
    // The box names the exact tree it searched, the given sysfs root followed by /class/tty.
    EXPECT_EQ(dialogs.shown,
              std::vector<DialogRecord>{ErrorBox(
                  "FT_Open - Device Not Found....\nNo FTDI USB serial port was found (USB vendor "
                  "0403 under " +
                  sysfs.Root().string() +
                  "/class/tty). Plug in the controller, or name its port with --port.")});
}

TEST_F(SerialDiscoveryTest, MissingSysfsListsNothing) {
    serial::UsbSerialPortList list;
    // A leftover count of 3 shows that a missing sysfs root resets the list to empty rather than
    // leaving it as it was.
    list.count = 3;
    serial::ListUsbSerialPorts((dir.Path() / "no-sys").c_str(), serial::kFtdiVendorId, list);
    EXPECT_EQ(list.count, 0u);
}

TEST_F(SerialDiscoveryTest, OneFtdiPortAmongOthersIsListedWithItsUsbStrings) {
    AddOtherPorts();
    // No idVendor is given here, yet the port is listed with vendor 0x0403, so the fake's default
    // vendor is FTDI's.
    sysfs.AddUsbPort({.name = "ttyUSB0",
                      .bus = "1-2",
                      .idProduct = "6015",
                      .product = "Halo Controller",
                      .serial = "HV000123"});
    const serial::UsbSerialPortList list = List();
    ASSERT_EQ(list.count, 1u);
    const serial::UsbSerialPort& port = list.ports[0];
    EXPECT_STREQ(port.name.data(), "ttyUSB0");
    EXPECT_EQ(port.vendorId, 0x0403);
    EXPECT_EQ(port.productId, 0x6015);
    EXPECT_STREQ(port.product.data(), "Halo Controller");
    EXPECT_STREQ(port.serial.data(), "HV000123");

    // The other vendor's port is there, under its own vendor.
    serial::UsbSerialPortList arduino;
    // The same tree listed for vendor 0x2341 yields only the Arduino port.
    serial::ListUsbSerialPorts(sysfs.Root().c_str(), 0x2341, arduino);
    EXPECT_EQ(Names(arduino), std::vector<std::string>{"ttyACM0"});
}

TEST_F(SerialDiscoveryTest, OneFtdiPortIsOpenedByIndexWhateverItsDescription) {
    AddOtherPorts();
    // The description differs from the one OpenAtStartup asks for, but with only one FTDI port the
    // link opens it by index anyway.
    sysfs.AddUsbPort({.name = "ttyUSB3", .bus = "1-2", .product = "FT232R USB UART"});
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    Node("ttyUSB3", pty);

    FakeDialogs dialogs;
    DeviceLink link(Driver(), dialogs);
    link.SetHalovanePortParams();
    ASSERT_EQ(link.OpenAtStartup("Halo Controller"), kFtOk);
    EXPECT_EQ(link.DeviceCount, 1u);
    link.FrameBuffer[0] = 0xFF;
    link.FrameBuffer[1] = 0x0A;
    EXPECT_EQ(link.WriteBuffer(2), 2u);
    // Reading the master gives back exactly the two bytes written, with 0x0A left untranslated.
    EXPECT_EQ(pty.Read(2), (Bytes{0xFF, 0x0A}));
    EXPECT_EQ(link.CloseDevice(), kFtOk);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown[0].text;
}

TEST_F(SerialDiscoveryTest, ListedPortWithoutItsDeviceNodeIsNotFound) {
    // The port is present in sysfs, but no node is created under the fake /dev, so the open fails
    // on the missing file.
    sysfs.AddUsbPort({.name = "ttyUSB0", .bus = "1-2", .product = "Halo Controller"});
    FakeDialogs dialogs;
    DeviceLink link(Driver(), dialogs);
    EXPECT_EQ(link.OpenByIndex(), kFtDeviceNotFound);
    const std::string node = (DevRoot() / "ttyUSB0").string();
    EXPECT_EQ(dialogs.shown, std::vector<DialogRecord>{
                                 ErrorBox("FT_Open - Device Not Found....\n" + node +
                                          " was not found (No such file or directory): is the "
                                          "controller plugged in?")});
}

TEST_F(SerialDiscoveryTest, AmongTwoFtdiPortsTheDescriptionPicksTheController) {
    AddOtherPorts();
    sysfs.AddUsbPort(
        {.name = "ttyUSB0", .bus = "1-1", .product = "FT232R USB UART", .serial = "A10K1"});
    sysfs.AddUsbPort({.name = "ttyUSB1",
                      .bus = "1-3",
                      .product = "Halo Controller",
                      .serial = "HV000123",
                      .classEntryIsLink = true});
    PtyPair other;
    PtyPair controller;
    ASSERT_TRUE(other.Ok() && controller.Ok());
    Node("ttyUSB0", other);
    Node("ttyUSB1", controller);

    FakeDialogs dialogs;
    const D2xxApi api = Driver();
    DeviceLink link(api, dialogs);
    link.SetHalovanePortParams();
    ASSERT_EQ(link.OpenAtStartup("Halo Controller"), kFtOk);
    EXPECT_EQ(link.DeviceCount, 2u);
    link.FrameBuffer[0] = 0xFF;
    EXPECT_EQ(link.WriteBuffer(1), 1u);
    EXPECT_EQ(controller.Read(1), Bytes{0xFF});
    // Waiting 50 ms on the other port shows that the frame went only to the port whose description
    // matched.
    EXPECT_TRUE(other.Read(1, std::chrono::milliseconds(50)).empty());
    EXPECT_EQ(link.CloseDevice(), kFtOk);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown[0].text;

    // By serial number too (flags 1), and an exact match only.
    FtHandle handle = nullptr;
    // With flags 1, the string is compared against serial numbers, so "A10K1" opens ttyUSB0 and
    // the byte arrives on `other`.
    EXPECT_EQ(api.OpenEx(const_cast<char*>("A10K1"), 1, &handle), kFtOk);
    const std::uint8_t byte = 0x33;
    std::uint32_t written = 0;
    EXPECT_EQ(api.Write(handle, const_cast<std::uint8_t*>(&byte), 1, &written), kFtOk);
    EXPECT_EQ(other.Read(1), Bytes{0x33});
    EXPECT_EQ(api.Close(handle), kFtOk);

    // "Halo Controlle" is a prefix of the real description and still matches nothing; the box also
    // reports how many FTDI ports were seen.
    EXPECT_EQ(link.OpenByDescription("Halo Controlle"), kFtDeviceNotFound);
    EXPECT_EQ(dialogs.shown,
              std::vector<DialogRecord>{ErrorBox(
                  "Open_USB_Device_By_Device_Description - Device Not Found....\nNo FTDI USB "
                  "serial port carries the description \"Halo Controlle\" (2 found).")});
}

TEST_F(SerialDiscoveryTest, PortsAreListedInNaturalOrderOfTheirNames) {
    AddOtherPorts();
    // The ports are added out of order, so the expected result can only come from sorting the
    // names, not from the order they were added.
    sysfs.AddUsbPort({.name = "ttyUSB10", .bus = "1-1", .product = "ten"});
    sysfs.AddUsbPort({.name = "ttyUSB2", .bus = "1-2", .product = "two"});
    sysfs.AddUsbPort(
        {.name = "ttyUSB0", .bus = "1-3", .product = "zero", .classEntryIsLink = true});
    sysfs.AddUsbPort({.name = "ttyUSB1", .bus = "1-5", .product = "one"});
    // An FTDI chip whose driver makes an ACM port sorts by its name as well.
    sysfs.AddUsbPort({.name = "ttyACM7", .bus = "1-6", .product = "acm"});
    // ttyACM7 comes first because 'A' sorts before 'U'; ttyUSB10 comes last because 10 is compared
    // as a number against 2.
    EXPECT_EQ(Names(List()),
              (std::vector<std::string>{"ttyACM7", "ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB10"}));

    // The driver's device indexes follow the same order.
    const D2xxApi api = Driver();
    std::uint32_t count = 0;
    ASSERT_EQ(api.ListDevices(&count, nullptr, kFtListNumberOnly), kFtOk);
    // There are five ports: all four ttyUSB ports plus ttyACM7, which has the default FTDI vendor,
    // while the Arduino's ttyACM0 is left out.
    EXPECT_EQ(count, 5u);
    std::vector<std::string> descriptions;
    for (std::uintptr_t i = 0; i < count; ++i) {
        char text[64] = {};
        // With kFtListByIndex, the index travels in the pointer argument itself, and the
        // description is written into the 64-byte buffer.
        EXPECT_EQ(api.ListDevices(reinterpret_cast<void*>(i), text,
                                  kFtListByIndex | kFtOpenByDescription),
                  kFtOk);
        descriptions.emplace_back(text);
    }
    // Index i of the driver names the same port as entry i of the sorted list: acm is ttyACM7,
    // zero is ttyUSB0, and so on.
    EXPECT_EQ(descriptions, (std::vector<std::string>{"acm", "zero", "one", "two", "ten"}));
}

TEST(NaturalOrder, NumbersCompareByValueAndTheRestByCharacter) {
    struct Case {
        const char* left;
        const char* right;
        bool less;
    };
    // Digit runs compare by value, and the rest compares by character: "ttyUSB" is less than
    // "ttyUSB0" because it is shorter, "ttyUSB01" is less than "ttyUSB1" when the values tie, and
    // "ttyUSB0x" against "ttyUSB0y" is decided by the characters after the number.
    const std::vector<Case> cases = {
        {"ttyUSB2", "ttyUSB10", true}, {"ttyUSB10", "ttyUSB2", false},
        {"ttyUSB1", "ttyUSB1", false}, {"ttyACM0", "ttyUSB0", true},
        {"ttyUSB", "ttyUSB0", true},   {"ttyUSB0", "ttyUSB", false},
        {"ttyUSB9", "ttyUSB10", true}, {"ttyUSB100", "ttyUSB99", false},
        {"ttyUSB01", "ttyUSB1", true}, {"ttyUSB1", "ttyUSB01", false},
        {"ttyS1", "ttyUSB0", true},    {"ttyUSB0x", "ttyUSB0y", true},
    };
    for (const Case& c : cases) {
        // Labels any failing expectation with the pair of names it concerns.
        SCOPED_TRACE(std::string(c.left) + " < " + c.right);
        EXPECT_EQ(serial::NaturalLess(c.left, c.right), c.less);
    }
}

}  // namespace
}  // namespace halo
