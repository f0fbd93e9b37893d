#pragma once
// Finds the USB serial ports of one USB vendor (the FTDI chips: 0x0403) among the system's
// serial ports, through sysfs: every entry of <sysfs>/class/tty whose "device" link leads,
// walking up from the port towards the root, to a USB device directory carrying idVendor,
// idProduct, product and serial. Ports without a USB device above them (ttyS0, virtual
// consoles) and ports of other vendors are left out; the kernel's own terminals (tty, tty0 to
// tty63, console, ptmx) and devices whose "subsystem" link names a bus other than usb or
// usb-serial are passed over without a walk.
//
// Order: the natural order of the tty names: runs of digits compare as numbers, everything
// else byte by byte, so ttyUSB2 comes before ttyUSB10 and ttyACM0 before ttyUSB0. A port's
// index in the list is its D2XX device index.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace halo::serial {

inline constexpr std::uint16_t kFtdiVendorId = 0x0403;

// At most this many ports are listed: the first ones in natural order.
inline constexpr std::size_t kMaxListedPorts = 32;
inline constexpr std::size_t kTtyNameSize = 64;
// USB string descriptors hold at most 126 characters.
inline constexpr std::size_t kUsbTextSize = 128;

struct UsbSerialPort {
    std::array<char, kTtyNameSize>
        name{};  // the tty's name, e.g. "ttyUSB0"; its node is /dev/<name>
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::array<char, kUsbTextSize> product{};  // the USB product string, "" when there is none
    std::array<char, kUsbTextSize> serial{};   // the USB serial number, "" when there is none
};

struct UsbSerialPortList {
    std::array<UsbSerialPort, kMaxListedPorts> ports{};
    std::size_t count = 0;
};

// Fills `list` with the serial ports of USB vendor `vendorId` under `sysfsRoot` (normally
// "/sys"), in natural order. A missing or unreadable <sysfsRoot>/class/tty gives an empty
// list. Allocates nothing of its own.
void ListUsbSerialPorts(const char* sysfsRoot, std::uint16_t vendorId, UsbSerialPortList& list);

// The natural order of tty names described above; a strict weak order.
bool NaturalLess(std::string_view left, std::string_view right);

// Writes the parts one after the other and a zero into `out`. Returns false, with `out`
// holding an empty text, when they do not fit.
bool JoinPath(std::span<char> out, std::initializer_list<std::string_view> parts);

}  // namespace halo::serial
