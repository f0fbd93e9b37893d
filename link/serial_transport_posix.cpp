// The identity of a serial device file on POSIX systems: its inode and the device it names.

#include <sys/stat.h>

#include "link/serial_transport.h"

namespace halo {

std::uint64_t DeviceIdentity(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return 0;
    }
    return (static_cast<std::uint64_t>(info.st_ino) << 20) ^
           static_cast<std::uint64_t>(info.st_rdev) ^ 1u;
}

}  // namespace halo
