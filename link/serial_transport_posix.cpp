// The identity of a serial device file on POSIX systems: its inode and the device it names; of a
// folder of devices, its inode and when its entries last changed (a device node added or
// removed changes it, as the kernel's device events make udev do).

#include <sys/stat.h>

#include "link/serial_transport.h"

namespace halo {

std::uint64_t DeviceIdentity(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return 0;
    }
    const std::uint64_t changed =
        S_ISDIR(info.st_mode) ? static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
                                    static_cast<std::uint64_t>(info.st_mtim.tv_nsec)
                              : static_cast<std::uint64_t>(info.st_rdev);
    return (static_cast<std::uint64_t>(info.st_ino) << 20) ^ changed ^ 1u;
}

}  // namespace halo
