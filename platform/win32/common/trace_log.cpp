/*
 * Appends printf-style lines, each prefixed with the tick count, to the file named by
 * HALO_TRACE_LOG, which is opened once on first use.
 */
#include "platform/win32/common/trace_log.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

namespace halo::win32 {

namespace {

std::FILE* TraceFile() {
    static std::FILE* file = [] {
        char path[MAX_PATH];
        const DWORD length = GetEnvironmentVariableA("HALO_TRACE_LOG", path, sizeof path);
        // A result not below the buffer size is the size needed, so a path too long for MAX_PATH
        // leaves the log off.
        if (length == 0 || length >= sizeof path) {
            return static_cast<std::FILE*>(nullptr);
        }
        return std::fopen(path, "a");
    }();
    return file;
}

}  // namespace

bool TraceEnabled() {
    return TraceFile() != nullptr;
}

void Trace(const char* format, ...) {
    std::FILE* file = TraceFile();
    if (file == nullptr) {
        return;
    }
    char line[1024];
    va_list args;
    va_start(args, format);
    // Lines longer than 1023 characters are cut. Each line is flushed at once so that it survives
    // a crash.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(file, "%lu %s\n", static_cast<unsigned long>(GetTickCount()), line);
    std::fflush(file);
}

}  // namespace halo::win32
