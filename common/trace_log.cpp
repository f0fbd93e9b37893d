#include "common/trace_log.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace halo {

namespace {

// Plain static state, never destroyed: a line traced from another static object's destructor
// still finds the file. The system closes it when the process ends; every line is already
// flushed by then.
std::FILE* traceFile = nullptr;
bool traceOpened = false;

std::FILE* TraceFile() {
    if (!traceOpened) {
        traceOpened = true;
        const char* path = std::getenv("HALO_TRACE_LOG");
        if (path != nullptr && path[0] != '\0') {
            // Appending: a program started again with the same log adds to it. Binary, so that
            // every system ends lines with "\n" alone and the file reads the same everywhere.
            traceFile = std::fopen(path, "ab");
        }
    }
    return traceFile;
}

}  // namespace

bool TraceEnabled() {
    return TraceFile() != nullptr;
}

void TraceLine(std::initializer_list<std::string_view> parts) {
    std::FILE* file = TraceFile();
    if (file == nullptr) {
        return;
    }
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count();
    char stamp[24];
    const auto stamped =
        std::to_chars(stamp, stamp + sizeof stamp, static_cast<unsigned long long>(milliseconds));
    std::fwrite(stamp, 1, static_cast<std::size_t>(stamped.ptr - stamp), file);
    std::fputc(' ', file);
    for (std::string_view part : parts) {
        if (!part.empty()) {
            std::fwrite(part.data(), 1, part.size(), file);
        }
    }
    std::fputc('\n', file);
    std::fflush(file);
}

void ReopenTraceLog() {
    if (traceFile != nullptr) {
        std::fclose(traceFile);
    }
    traceFile = nullptr;
    traceOpened = false;
}

}  // namespace halo
