#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "halovane/config_error.h"
#include "halovane/read_only_file.h"

namespace halo {

namespace {

// POSIX errno values mapped onto the Windows system errors the messages are named after:
//   ENOENT                    -> 2 "File not found"
//   ENOTDIR, ENAMETOOLONG     -> 3 "Invalid filename"
//   EMFILE, ENFILE            -> 4 "Too many open files"
//   EACCES, EPERM, EISDIR     -> 5 "File access denied" (EISDIR: a folder of that name)
//   anything else             -> "I/O error N" with the errno value as N
std::string ErrnoMessage(int error) {
    switch (error) {
        case ENOENT:
            return SystemErrorMessage(2);
        case ENOTDIR:
        case ENAMETOOLONG:
            return SystemErrorMessage(3);
        case EMFILE:
        case ENFILE:
            return SystemErrorMessage(4);
        case EACCES:
        case EPERM:
        case EISDIR:
            return SystemErrorMessage(5);
        default:
            return "I/O error " + std::to_string(error);
    }
}

[[noreturn]] void ThrowErrno(int error) {
    throw ConfigError(ErrnoMessage(error));
}

}  // namespace

// POSIX has no mandatory sharing modes, so a writer elsewhere does not stop the open here.
ReadOnlyFile::ReadOnlyFile(const char* path) {
    int fd = -1;
    do {
        fd = open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        ThrowErrno(errno);
    }
    // A folder opens for reading here; it is refused as it is on Windows. A constructor that
    // throws runs no destructor, so the descriptor is closed here on the way out.
    struct stat info {};
    const int error = fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
    if (error != 0) {
        close(fd);
        ThrowErrno(error);
    }
    handle_ = fd;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (handle_ != kClosed) {
        close(static_cast<int>(handle_));
    }
}

std::size_t ReadOnlyFile::Read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = read(static_cast<int>(handle_), buffer, size);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            ThrowErrno(errno);
        }
    }
}

void ReadOnlyFile::Close() {
    const int fd = static_cast<int>(handle_);
    handle_ = kClosed;
    // Linux releases the descriptor even when close reports an error, so it is not retried.
    if (close(fd) != 0 && errno != EINTR) {
        ThrowErrno(errno);
    }
}

}  // namespace halo
