#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "halozones/settings_storage.h"

namespace halozones {

namespace {

WriteOutcome Failed(WriteStep step, int error) {
    return {step, std::strerror(error)};
}

// Writes every byte to `fd`, going on after short writes and interrupted calls.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = write(fd, bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

// The folder part of `path` ("." for a bare file name), for flushing the rename to the disk.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes `bytes` to a new file `temporary`, flushed to the disk, with permissions `mode`;
// false with errno set when that fails (the temporary file is then removed).
bool WriteFlushed(const std::string& temporary, std::string_view bytes, mode_t mode) {
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    bool written = WriteAll(fd, bytes) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    int error = written ? 0 : errno;
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(temporary.c_str());
        errno = error;
    }
    return written;
}

// Keeps the old bytes as <path>.bak: a copy of its own (not a second name of the old file,
// which a program that writes config.txt in place would change along with it).
bool KeepBackup(const std::string& backup, std::string_view oldBytes, mode_t mode) {
    const std::string temporary = backup + ".new";
    if (!WriteFlushed(temporary, oldBytes, mode)) {
        return false;
    }
    if (rename(temporary.c_str(), backup.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        errno = error;
        return false;
    }
    return true;
}

// The file a path names in the end: a symbolic link (a dotfiles setup) is followed, link by
// link, so that the save writes the file the link points to and the link stays a link. A path
// that is no link (or a loop of links) is itself.
std::string FinalFile(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        std::string target(4096, '\0');
        const ssize_t length = readlink(current.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
            return current;
        }
        target.resize(static_cast<std::size_t>(length));
        if (target.front() != '/' && current.find('/') != std::string::npos) {
            target = FolderOf(current) + "/" + target;  // relative to the link's folder
        }
        current = target;
    }
    return path;
}

}  // namespace

WriteOutcome WriteWholeFile(const std::string& named, std::string_view bytes) {
    // Written where the link points: the link, the .bak and the temporary file sit by the target.
    const std::string path = FinalFile(named);
    struct stat old {};
    const bool exists = stat(path.c_str(), &old) == 0;
    const mode_t mode = exists ? (old.st_mode & 07777) : 0644;
    // A file the user may not write is not replaced, although its folder would allow it.
    if (exists && access(path.c_str(), W_OK) != 0) {
        return Failed(WriteStep::Replace, errno);
    }
    if (exists) {
        const ReadOutcome previous = ReadWholeFile(path);
        if (!previous.ok) {
            return {WriteStep::KeepBackup, previous.error};
        }
        if (!KeepBackup(path + ".bak", previous.bytes, mode)) {
            return Failed(WriteStep::KeepBackup, errno);
        }
    }
    const std::string temporary = path + ".new";
    if (!WriteFlushed(temporary, bytes, mode)) {
        return Failed(WriteStep::WriteTemporary, errno);
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        return Failed(WriteStep::Replace, error);
    }
    // The rename itself reaches the disk when the folder is flushed.
    const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return {};
}

}  // namespace halozones
