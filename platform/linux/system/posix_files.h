#pragma once
// Plain POSIX file and path steps shared by the settings folder, the "Start at login" entry and
// the portal's restore token. Those that return an int give 0 or the errno of the call that
// failed.

#include <string>
#include <string_view>

namespace halo::linux_layer {

// `folder`/`name`, with one slash between them.
std::string JoinPath(std::string_view folder, std::string_view name);

// `path` without the slashes at its end; "/" stays "/".
std::string_view WithoutTrailingSlashes(std::string_view path);

// The folder that holds `path`: everything before its last slash ("/" for a path at the root or
// without a slash).
std::string ParentFolder(const std::string& path);

// Whether `path` is a folder, or a link to one.
bool IsFolder(const std::string& path);

// The text for the user of an errno value.
std::string ErrnoText(int error);

// Makes `folder` and every missing folder above it, private to the user (mode 0700, as
// configuration folders under the user's home should be). A folder that is there already is no
// error; a file in its place is ENOTDIR.
int MakeFolders(const std::string& folder);

// Writes the whole of `text` to `fd`, going on after interrupted writes.
int WriteAll(int fd, std::string_view text);

// How WriteFileWhole treats a file already at the path.
enum class ExistingFile { Keep, Replace };

// Writes `text` to `path` with permissions `mode`, so that nobody ever reads part of it: the
// text goes to a temporary file beside it, flushed to disk, which then takes the path's name.
// With ExistingFile::Keep a file already there is left as it is and the result is EEXIST. On
// any failure nothing is left behind.
int WriteFileWhole(const std::string& path, std::string_view text, unsigned mode,
                   ExistingFile existing);

}  // namespace halo::linux_layer
