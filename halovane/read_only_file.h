#pragma once
// The settings file opened for reading, on whichever system the program runs. The system's
// half lives in read_only_file_win32.cpp or read_only_file_posix.cpp; the build picks one.

#include <cstddef>
#include <cstdint>
#include <string>

namespace halo {

// The error box's text for a Windows system error code: "File not found" (2), "Invalid
// filename" (3), "Too many open files" (4), "File access denied" (5), otherwise "I/O error N".
// Other systems map their own error numbers onto these codes first.
std::string SystemErrorMessage(unsigned long code);

// A file opened for reading only; other readers may share it. Every failure throws
// ConfigError with the message of SystemErrorMessage. The destructor closes a file that is
// still open (on the way out of an error) without reporting anything.
class ReadOnlyFile {
  public:
    // Opens `path`; a folder of that name is refused as "File access denied".
    explicit ReadOnlyFile(const char* path);
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    // Returns the number of bytes read; 0 at the end of the file.
    std::size_t Read(char* buffer, std::size_t size);

    // Closes the file and reports a failure to close.
    void Close();

  private:
    // The system's handle (a HANDLE on Windows, a file descriptor elsewhere); kClosed once
    // closed.
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t handle_ = kClosed;
};

}  // namespace halo
