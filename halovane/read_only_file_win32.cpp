#include <windows.h>

#include "halovane/config_error.h"
#include "halovane/read_only_file.h"

namespace halo {

namespace {

[[noreturn]] void ThrowLastError() {
    throw ConfigError(SystemErrorMessage(GetLastError()));
}

HANDLE AsHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(const char* path) {
    // Sharing for reading only: the open fails with ERROR_SHARING_VIOLATION (32) when another
    // process has the file open for writing or does not share it for reading. A folder cannot
    // be opened this way and gives ERROR_ACCESS_DENIED (5).
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        ThrowLastError();
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
}

ReadOnlyFile::~ReadOnlyFile() {
    if (handle_ != kClosed) {
        CloseHandle(AsHandle(handle_));
    }
}

std::size_t ReadOnlyFile::Read(char* buffer, std::size_t size) {
    DWORD got = 0;
    if (!ReadFile(AsHandle(handle_), buffer, static_cast<DWORD>(size), &got, nullptr)) {
        ThrowLastError();
    }
    return got;
}

void ReadOnlyFile::Close() {
    HANDLE handle = AsHandle(handle_);
    handle_ = kClosed;
    if (!CloseHandle(handle)) {
        ThrowLastError();
    }
}

}  // namespace halo
