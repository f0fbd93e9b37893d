#pragma once
// Plain POSIX file steps shared by the settings folder and the "Start at login" entry. Those
// that return an int give 0 or the errno of the call that failed.

#include <string>
#include <string_view>

namespace halo::linux_layer {

// Whether `path` is a folder, or a link to one.
bool IsFolder(const std::string& path);

// The text for the user of an errno value.
std::string ErrnoText(int error);

// Makes `folder` and every missing folder above it, private to the user (as the base directory
// specification asks). A folder that is there already is no error; a file in its place is
// ENOTDIR.
int MakeFolders(const std::string& folder);

// Writes the whole of `text` to `fd`, going on after interrupted writes.
int WriteAll(int fd, std::string_view text);

}  // namespace halo::linux_layer
