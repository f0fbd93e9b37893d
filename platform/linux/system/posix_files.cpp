/*
 * Path helpers work on strings alone; MakeFolders and WriteFileWhole act on the file system and
 * return 0 or an errno.
 */
#include "platform/linux/system/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace halo::linux_layer {

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // An empty folder gives a name at the root: JoinPath("", "x") is "/x", while "/a/" and "b"
    // give "/a/b".
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

std::string_view WithoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path;
}

std::string ParentFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // A trailing slash counts as the last one: "/a/b/" gives "/a/b".
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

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
    // Each slash and the string's end mark a prefix to make; starting at 1 skips the root, so
    // "/a/b" makes "/a" then "/a/b".
    for (std::size_t end = 1; end <= folder.size(); ++end) {
        if (end != folder.size() && folder[end] != '/') {
            continue;
        }
        const std::string step = folder.substr(0, end);
        if (mkdir(step.c_str(), 0700) == 0) {
            continue;
        }
        const int error = errno;
        if (error != EEXIST) {
            return error;
        }
        // EEXIST alone does not prove a folder, since a file or a link to a non-folder also gives
        // it.
        if (!IsFolder(step)) {
            return ENOTDIR;
        }
    }
    return 0;
}

int WriteAll(int fd, std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // Short writes only advance the offset and the loop writes the rest.
        done += static_cast<std::size_t>(put);
    }
    return 0;
}

int WriteFileWhole(const std::string& path, std::string_view text, unsigned mode,
                   ExistingFile existing) {
    std::string temporary = path + ".XXXXXX";
    // mkostemp replaces the XXXXXX with a unique name and creates the file with mode 0600, which
    // fchmod then changes to `mode`.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
    if (error == 0) {
        error = WriteAll(fd, text);
    }
    // A file system without fsync (EINVAL) still gets the whole file through close.
    if (error == 0 && fsync(fd) != 0 && errno != EINVAL) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0) {
        // link() never replaces a file; rename() replaces it in one step.
        const bool named = existing == ExistingFile::Keep
                               ? link(temporary.c_str(), path.c_str()) == 0
                               : rename(temporary.c_str(), path.c_str()) == 0;
        if (!named) {
            error = errno;
        }
    }
    // After a successful link the temporary is a second name of the new file and must go; after a
    // successful rename it no longer exists.
    if (error != 0 || existing == ExistingFile::Keep) {
        unlink(temporary.c_str());
    }
    return error;
}

}  // namespace halo::linux_layer
