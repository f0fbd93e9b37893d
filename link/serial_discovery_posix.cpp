#include "link/serial_discovery_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace halo::serial {

namespace {

#ifndef PATH_MAX
constexpr std::size_t kPathSize = 4096;
#else
constexpr std::size_t kPathSize = PATH_MAX;
#endif

// From the port's own directory (the target of its "device" link) up to the USB device: the
// usb-serial port of ftdi_sio sits two levels below it (port, interface, device), the
// interface of cdc_acm one level below. A few more levels allow for other drivers without
// ever reaching far-off ancestors.
constexpr int kMaxLevelsUp = 4;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads the sysfs attribute `dir/name`, `dir` relative to the open directory `base`, into
// `out` (zero-terminated, trailing white space removed). False when it cannot be read.
bool ReadAttribute(int base, const char* dir, std::string_view name, std::span<char> out) {
    char path[kPathSize];
    if (!JoinPath(path, {dir, "/", name})) {
        return false;
    }
    const int fd = openat(base, path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    ssize_t got = 0;
    do {
        got = read(fd, out.data(), out.size() - 1);
    } while (got < 0 && errno == EINTR);
    close(fd);
    if (got < 0) {
        return false;
    }
    std::size_t length = static_cast<std::size_t>(got);
    while (length > 0 && (out[length - 1] == '\n' || out[length - 1] == ' ' ||
                          out[length - 1] == '\r' || out[length - 1] == '\t')) {
        --length;
    }
    out[length] = '\0';
    return true;
}

// A 16-bit USB id written as four hexadecimal digits, as sysfs does ("0403").
bool ParseUsbId(const char* text, std::uint16_t& id) {
    if (text[0] == '\0') {
        return false;
    }
    unsigned value = 0;
    std::size_t i = 0;
    for (; text[i] != '\0' && i < 4; ++i) {
        const char c = text[i];
        unsigned digit = 0;
        if (IsDigit(c)) {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        value = value * 16 + digit;
    }
    if (text[i] != '\0') {
        return false;
    }
    id = static_cast<std::uint16_t>(value);
    return true;
}

// The kernel's own terminals, which never have a device: "tty", the virtual consoles "tty0"
// to "tty63", "console" and "ptmx". Most of a system's class/tty entries are these; skipping
// them by name spares a lookup each.
bool IsVirtualTerminal(std::string_view name) {
    if (name == "tty" || name == "console" || name == "ptmx") {
        return true;
    }
    if (name.size() <= 3 || name.substr(0, 3) != "tty") {
        return false;
    }
    return std::all_of(name.begin() + 3, name.end(), IsDigit);
}

// False when the device's "subsystem" link names a bus other than USB's: the kernel's
// usb-serial ports (ftdi_sio and the like) and cdc_acm's USB interfaces pass, as does a device
// without the link. Spares the walk up for the many UARTs most systems list (ttyS0..ttyS31).
bool MayBeUsb(int classDir, const char* deviceDir) {
    char link[kPathSize];
    if (!JoinPath(link, {deviceDir, "/subsystem"})) {
        return true;
    }
    char target[kPathSize];
    const ssize_t length = readlinkat(classDir, link, target, sizeof target - 1);
    if (length <= 0) {
        return true;
    }
    const std::string_view bus(target, static_cast<std::size_t>(length));
    const std::string_view name = bus.substr(bus.find_last_of('/') + 1);
    return name == "usb-serial" || name == "usb";
}

// Fills `port` from the USB device above the tty `name` of the class directory `classDir`,
// when there is one. The walk goes up with "..", which the kernel applies to the directory
// the "device" link leads to: <name>/device, <name>/device/.., <name>/device/../.., ...
bool DescribePort(int classDir, const char* name, UsbSerialPort& port) {
    char dir[kPathSize];
    if (!JoinPath(dir, {name, "/device"})) {
        return false;
    }
    if (faccessat(classDir, dir, F_OK, 0) != 0) {
        return false;  // no device behind it: a virtual console, ptmx, console...
    }
    if (!MayBeUsb(classDir, dir)) {
        return false;  // a UART on the platform or PCI bus: no USB device above it
    }
    char idText[16];
    for (int level = 0; level <= kMaxLevelsUp; ++level) {
        if (level > 0) {
            constexpr std::string_view kUp = "/..";
            const std::size_t length = std::strlen(dir);
            if (length + kUp.size() >= sizeof dir) {
                return false;
            }
            std::memcpy(dir + length, kUp.data(), kUp.size() + 1);
        }
        if (!ReadAttribute(classDir, dir, "idVendor", idText)) {
            continue;
        }
        if (!ParseUsbId(idText, port.vendorId)) {
            return false;
        }
        if (!ReadAttribute(classDir, dir, "idProduct", idText) ||
            !ParseUsbId(idText, port.productId)) {
            port.productId = 0;
        }
        if (!ReadAttribute(classDir, dir, "product", port.product)) {
            port.product[0] = '\0';
        }
        if (!ReadAttribute(classDir, dir, "serial", port.serial)) {
            port.serial[0] = '\0';
        }
        return JoinPath(port.name, {name});
    }
    return false;
}

// Puts `port` at its place in natural order; when the list is full, the last one drops out.
void InsertSorted(UsbSerialPortList& list, const UsbSerialPort& port) {
    std::size_t position = list.count;
    while (position > 0 && NaturalLess(port.name.data(), list.ports[position - 1].name.data())) {
        --position;
    }
    if (position >= list.ports.size()) {
        return;
    }
    const std::size_t end = std::min(list.count, list.ports.size() - 1);
    for (std::size_t k = end; k > position; --k) {
        list.ports[k] = list.ports[k - 1];
    }
    list.ports[position] = port;
    list.count = std::min(list.count + 1, list.ports.size());
}

}  // namespace

bool JoinPath(std::span<char> out, std::initializer_list<std::string_view> parts) {
    std::size_t length = 0;
    for (std::string_view part : parts) {
        if (part.size() >= out.size() - length) {
            if (!out.empty()) {
                out[0] = '\0';
            }
            return false;
        }
        std::copy(part.begin(), part.end(), out.data() + length);
        length += part.size();
    }
    if (out.empty()) {
        return false;
    }
    out[length] = '\0';
    return true;
}

bool NaturalLess(std::string_view left, std::string_view right) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < left.size() && j < right.size()) {
        if (IsDigit(left[i]) && IsDigit(right[j])) {
            // Two numbers: fewer significant digits is smaller, else the first differing digit.
            std::size_t leftStart = i;
            while (leftStart < left.size() && left[leftStart] == '0') {
                ++leftStart;
            }
            std::size_t rightStart = j;
            while (rightStart < right.size() && right[rightStart] == '0') {
                ++rightStart;
            }
            std::size_t leftEnd = leftStart;
            while (leftEnd < left.size() && IsDigit(left[leftEnd])) {
                ++leftEnd;
            }
            std::size_t rightEnd = rightStart;
            while (rightEnd < right.size() && IsDigit(right[rightEnd])) {
                ++rightEnd;
            }
            const std::string_view leftNumber = left.substr(leftStart, leftEnd - leftStart);
            const std::string_view rightNumber = right.substr(rightStart, rightEnd - rightStart);
            if (leftNumber.size() != rightNumber.size()) {
                return leftNumber.size() < rightNumber.size();
            }
            if (leftNumber != rightNumber) {
                return leftNumber < rightNumber;
            }
            i = leftEnd;
            j = rightEnd;
            continue;
        }
        if (left[i] != right[j]) {
            return static_cast<unsigned char>(left[i]) < static_cast<unsigned char>(right[j]);
        }
        ++i;
        ++j;
    }
    if (i < left.size() || j < right.size()) {
        return i == left.size();  // a name that is the start of the other comes first
    }
    return left < right;  // equal numbers written differently ("tty01", "tty1"): any fixed order
}

void ListUsbSerialPorts(const char* sysfsRoot, std::uint16_t vendorId, UsbSerialPortList& list) {
    list.count = 0;
    char classPath[kPathSize];
    if (!JoinPath(classPath, {sysfsRoot, "/class/tty"})) {
        return;
    }
    DIR* dir = opendir(classPath);
    if (dir == nullptr) {
        return;
    }
    const int classDir = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || name.size() >= kTtyNameSize || IsVirtualTerminal(name)) {
            continue;
        }
        UsbSerialPort port;
        if (DescribePort(classDir, entry->d_name, port) && port.vendorId == vendorId) {
            InsertSorted(list, port);
        }
    }
    closedir(dir);
}

}  // namespace halo::serial
