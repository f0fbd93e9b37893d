/*
 * Thin wrappers over stat, mkdir and write that report failures as errno values instead of
 * throwing.
 */
#include "platform/linux/common/posix_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace halo::linux_layer {

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ErrnoText(int error) {
    return std::strerror(error);
}

int MakeFolders(const std::string& folder) {
    if (IsFolder(folder)) {
        return 0;
    }
    // Each prefix that ends just before a '/' or at the end is made in turn: "/a/b" makes "/a",
    // then "/a/b". Starting at 1 skips the lone root.
    for (std::size_t end = 1; end <= folder.size(); ++end) {
        if (end != folder.size() && folder[end] != '/') {
            continue;
        }
        const std::string step = folder.substr(0, end);
        if (mkdir(step.c_str(), 0700) == 0) {
            continue;
        }
        // Kept before IsFolder, whose stat call may overwrite errno.
        const int error = errno;
        if (error != EEXIST) {
            return error;
        }
        if (!IsFolder(step)) {
            return ENOTDIR;
        }
    }
    return 0;
}

int WriteAll(int fd, std::string_view text) {
    std::size_t done = 0;
    // A short write advances `done` and writes the rest; an interrupted one retries the same
    // bytes.
    while (done < text.size()) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += static_cast<std::size_t>(put);
    }
    return 0;
}

}  // namespace halo::linux_layer
