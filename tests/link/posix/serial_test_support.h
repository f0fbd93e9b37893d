#pragma once
// Helpers for the tests of the built-in serial driver: a temporary folder, a pseudo-terminal
// pair standing in for the controller's port, and fake sysfs trees laid out as the kernel
// lays out /sys.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace halo::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "halo-serial-XXXXXX");
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A pseudo-terminal: the driver opens the slave by its path, the test reads what arrives on
// the master and reads the slave's settings back through it (tcgetattr on the master).
class PtyPair {
  public:
    PtyPair() {
        int slave = -1;
        char name[256] = {};
        if (openpty(&master_, &slave, name, nullptr, nullptr) == 0) {
            slavePath_ = name;
            // Only the driver keeps the slave open; the master stays readable meanwhile.
            close(slave);
            fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        }
    }
    ~PtyPair() { CloseMaster(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Ok() const { return master_ >= 0 && !slavePath_.empty(); }
    int Master() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }

    // Closing the master hangs the slave up, as unplugging a USB serial adapter does.
    void CloseMaster() {
        if (master_ >= 0) {
            close(master_);
            master_ = -1;
        }
    }

    // Everything that arrives on the master until `expected` bytes are in, or until nothing
    // more comes for `quiet` (which also catches bytes beyond the expected ones).
    std::vector<std::uint8_t> Read(std::size_t expected, std::chrono::milliseconds quiet =
                                                             std::chrono::milliseconds(300)) const {
        std::vector<std::uint8_t> bytes;
        for (;;) {
            const bool complete = bytes.size() >= expected;
            pollfd ready{master_, POLLIN, 0};
            // Once complete, a short look for extra bytes; before that, a longer wait.
            const int waitMs = complete ? 50 : static_cast<int>(quiet.count());
            if (poll(&ready, 1, waitMs) <= 0 || (ready.revents & POLLIN) == 0) {
                return bytes;
            }
            std::uint8_t chunk[4096];
            const ssize_t n = read(master_, chunk, sizeof chunk);
            if (n <= 0) {
                return bytes;
            }
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
    }

    // Reads and drops whatever is waiting on the master.
    void Drain() const {
        std::uint8_t chunk[4096];
        while (read(master_, chunk, sizeof chunk) > 0) {
        }
    }

  private:
    int master_ = -1;
    std::string slavePath_;
};

// A sysfs tree with its class/tty entries, built under a temporary folder. USB serial ports
// get the kernel's layout: the USB device directory (idVendor, idProduct, product, serial)
// under a host controller, its interface "<bus>:1.0", and for ftdi_sio a port directory
// "<bus>:1.0/ttyUSBn" below the interface; cdc_acm ports (ttyACMn) hang off the interface
// itself. The tty's "device" link points at the port (or interface) with a relative path, and
// each device directory has its "subsystem" link to its bus (usb, usb-serial, serial-base).
class FakeSysfs {
  public:
    struct UsbPort {
        std::string name{};  // "ttyUSB0", "ttyACM0"
        std::string bus{};   // the USB device's name, e.g. "1-2"
        std::string idVendor = "0403";
        std::string idProduct = "6001";
        std::string product{};  // none when empty
        std::string serial{};   // none when empty
        // The kernel's own layout: class/tty/<name> is itself a link to
        // devices/.../<port>/tty/<name>, whose "device" link points two levels up.
        bool classEntryIsLink = false;
    };

    explicit FakeSysfs(const std::filesystem::path& root) : root_(root) {
        std::filesystem::create_directories(ClassDir());
        std::filesystem::create_directories(root_ / kController);
    }

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path ClassDir() const { return root_ / "class" / "tty"; }

    void AddUsbPort(const UsbPort& port) {
        namespace fs = std::filesystem;
        const fs::path device = root_ / kController / port.bus;
        const fs::path interface = device / (port.bus + ":1.0");
        const bool acm = port.name.rfind("ttyACM", 0) == 0;
        const fs::path portDir = acm ? interface : interface / port.name;
        fs::create_directories(portDir);
        Write(device / "idVendor", port.idVendor);
        Write(device / "idProduct", port.idProduct);
        if (!port.product.empty()) {
            Write(device / "product", port.product);
        }
        if (!port.serial.empty()) {
            Write(device / "serial", port.serial);
        }
        Write(interface / "bInterfaceNumber", "00");
        Subsystem(device, "usb");
        Subsystem(interface, "usb");
        if (!acm) {
            Subsystem(portDir, "usb-serial");
        }
        AddTty(port.name, portDir, port.classEntryIsLink);
    }

    // A serial port without a USB device above it, like ttyS0 on the platform bus.
    void AddPlatformPort(const std::string& name) {
        const std::filesystem::path portDir = root_ / "devices" / "pnp0" / "00:04" / name;
        std::filesystem::create_directories(portDir);
        Subsystem(portDir, "serial-base");
        AddTty(name, portDir, false);
    }

    // A terminal with no device at all, like tty0 or ptmx.
    void AddVirtualTty(const std::string& name) {
        std::filesystem::create_directories(ClassDir() / name);
    }

  private:
    static constexpr const char* kController = "devices/pci0000:00/0000:00:14.0/usb1";

    static void Write(const std::filesystem::path& file, const std::string& value) {
        std::ofstream(file) << value << "\n";
    }

    // The device's "subsystem" link to its bus, as every device directory in sysfs has.
    void Subsystem(const std::filesystem::path& deviceDir, const std::string& bus) {
        namespace fs = std::filesystem;
        const fs::path busDir = root_ / "bus" / bus;
        fs::create_directories(busDir);
        if (!fs::exists(deviceDir / "subsystem")) {
            fs::create_directory_symlink(fs::relative(busDir, deviceDir), deviceDir / "subsystem");
        }
    }

    void AddTty(const std::string& name, const std::filesystem::path& deviceDir, bool viaLink) {
        namespace fs = std::filesystem;
        if (viaLink) {
            const fs::path ttyDir = deviceDir / "tty" / name;
            fs::create_directories(ttyDir);
            fs::create_directory_symlink(fs::relative(deviceDir, ttyDir), ttyDir / "device");
            fs::create_directory_symlink(fs::relative(ttyDir, ClassDir()), ClassDir() / name);
        } else {
            const fs::path entry = ClassDir() / name;
            fs::create_directories(entry);
            // e.g. ../../../devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/ttyUSB0
            fs::create_directory_symlink(fs::relative(deviceDir, entry), entry / "device");
        }
    }

    std::filesystem::path root_;
};

}  // namespace halo::testing
