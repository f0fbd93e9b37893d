/*
 * Writes a whole settings file on Windows by keeping the old bytes as <path>.bak, writing the new
 * bytes to a flushed temporary file beside the target and moving it over the target with
 * MoveFileExA. Each helper leaves the failing call's last error in place, and Failed turns that
 * error into the system's text through SystemText.
 */
#include <windows.h>

#include <string>

#include "halozones/settings_storage.h"

namespace halozones {

namespace {

// The system's text for an error code, without the line end FormatMessage puts after it.
std::string SystemText(DWORD code) {
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes FormatMessageA allocate the text itself and store its
    // address through the cast pointer, which is why it is freed with LocalFree.
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out = length > 0 && text != nullptr ? std::string(text, length)
                                                    : "system error " + std::to_string(code);
    if (text != nullptr) {
        LocalFree(text);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

WriteOutcome Failed(WriteStep step, DWORD code) {
    return {step, SystemText(code)};
}

// Writes `bytes` as the new file `path`, flushed to the disk; false with the last error set.
bool WriteFlushed(const std::string& path, std::string_view bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool written = true;
    while (written && !bytes.empty()) {
        DWORD wrote = 0;
        // Each call writes at most 0x10000000 bytes so the count fits a DWORD; a short write drops
        // only the bytes written, and the loop goes on.
        const DWORD chunk =
            bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
        written = WriteFile(file, bytes.data(), chunk, &wrote, nullptr) != 0;
        bytes.remove_prefix(wrote);
    }
    written = written && FlushFileBuffers(file) != 0;
    // Taken before CloseHandle, which may overwrite the last error; it is put back when the write
    // or flush failed, while a failing close keeps its own error.
    const DWORD error = GetLastError();
    if (!CloseHandle(file) && written) {
        written = false;
    } else if (!written) {
        SetLastError(error);
    }
    if (!written) {
        // DeleteFileA may change the last error, so the write's error is restored for the caller.
        const DWORD kept = GetLastError();
        DeleteFileA(path.c_str());
        SetLastError(kept);
    }
    return written;
}

}  // namespace

WriteOutcome WriteWholeFile(const std::string& path, std::string_view bytes) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    // A read-only target is refused before anything is written, so neither a .bak nor a temporary
    // file is made.
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return Failed(WriteStep::Replace, ERROR_ACCESS_DENIED);
    }
    if (exists) {
        const ReadOutcome previous = ReadWholeFile(path);
        if (!previous.ok) {
            return {WriteStep::KeepBackup, previous.error};
        }
        const std::string backup = path + ".bak";
        const std::string backupTemporary = backup + ".new";
        if (!WriteFlushed(backupTemporary, previous.bytes) ||
            !MoveFileExA(backupTemporary.c_str(), backup.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const DWORD error = GetLastError();
            DeleteFileA(backupTemporary.c_str());
            return Failed(WriteStep::KeepBackup, error);
        }
    }
    const std::string temporary = path + ".new";
    if (!WriteFlushed(temporary, bytes)) {
        return Failed(WriteStep::WriteTemporary, GetLastError());
    }
    if (!MoveFileExA(temporary.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileA(temporary.c_str());
        return Failed(WriteStep::Replace, error);
    }
    return {};
}

}  // namespace halozones
