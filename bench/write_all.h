#pragma once
// Writes a whole buffer to a file descriptor (a frame to the port the bench programs feed),
// going on after interrupted writes.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace halo::bench {

// False when a write fails or writes nothing.
inline bool WriteAll(int fd, const std::uint8_t* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = write(fd, buffer + done, size - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace halo::bench
