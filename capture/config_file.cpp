#include "capture/config_file.h"

#include <cstddef>
#include <string>
#include <vector>

#include "capture/config_error.h"
#include "capture/line_splitter.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace halo {

namespace {

constexpr std::size_t kChunkSize = 64 * 1024;

// The error box's text for a Windows system error code.
std::string SystemErrorMessage(unsigned long code) {
    switch (code) {
        case 2:
            return "File not found";
        case 3:
            return "Invalid filename";
        case 4:
            return "Too many open files";
        case 5:
            return "File access denied";
        default:
            return "I/O error " + std::to_string(code);
    }
}

#ifdef _WIN32

[[noreturn]] void ThrowLastError() {
    throw ConfigError(SystemErrorMessage(GetLastError()));
}

// The open file; closes it on the way out of an error.
class ReadOnlyFile {
  public:
    explicit ReadOnlyFile(const char* path) {
        // Sharing for reading only: the open fails with ERROR_SHARING_VIOLATION (32) when
        // another process has the file open for writing or does not share it for reading.
        // A folder cannot be opened this way and gives ERROR_ACCESS_DENIED (5).
        handle_ = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) {
            ThrowLastError();
        }
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }

    // Returns the number of bytes read; 0 at the end of the file.
    std::size_t Read(char* buffer, std::size_t size) {
        DWORD got = 0;
        if (!ReadFile(handle_, buffer, static_cast<DWORD>(size), &got, nullptr)) {
            ThrowLastError();
        }
        return got;
    }

    void Close() {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        if (!CloseHandle(handle)) {
            ThrowLastError();
        }
    }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

#else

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

// The open file; closes it on the way out of an error. POSIX has no mandatory sharing
// modes, so a writer elsewhere does not stop the open here.
class ReadOnlyFile {
  public:
    explicit ReadOnlyFile(const char* path) {
        do {
            fd_ = open(path, O_RDONLY | O_CLOEXEC);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) {
            ThrowErrno(errno);
        }
        // A folder opens for reading here; it is refused as it is on Windows.
        struct stat info {};
        if (fstat(fd_, &info) != 0) {
            ThrowErrno(errno);
        }
        if (S_ISDIR(info.st_mode)) {
            ThrowErrno(EISDIR);
        }
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    // Returns the number of bytes read; 0 at the end of the file.
    std::size_t Read(char* buffer, std::size_t size) {
        for (;;) {
            const ssize_t got = read(fd_, buffer, size);
            if (got >= 0) {
                return static_cast<std::size_t>(got);
            }
            if (errno != EINTR) {
                ThrowErrno(errno);
            }
        }
    }

    void Close() {
        const int fd = fd_;
        fd_ = -1;
        // Linux releases the descriptor even when close reports an error, so it is not
        // retried.
        if (close(fd) != 0 && errno != EINTR) {
            ThrowErrno(errno);
        }
    }

  private:
    int fd_ = -1;
};

#endif

}  // namespace

void LoadConfigFile(const char* path, LineTable& table) {
    ReadOnlyFile file(path);
    LineSplitter splitter(table);
    std::vector<char> buffer(kChunkSize);
    while (!splitter.Done()) {
        const std::size_t got = file.Read(buffer.data(), buffer.size());
        if (got == 0) {
            splitter.Finish();
        } else {
            splitter.Feed(std::string_view(buffer.data(), got));
        }
    }
    file.Close();
}

}  // namespace halo
