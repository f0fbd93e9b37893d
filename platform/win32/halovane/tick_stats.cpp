/*
 * Measures frame ticks and process resources, but only when HALO_TICK_STATS names a report file;
 * otherwise every call returns at once. The constructor turns measuring on and reserves the
 * duration buffer. Started takes the first resource snapshot and restarts the run clock. BeginTick
 * and EndTick bracket each tick. WriteReport, called once at the end, sorts a copy of the
 * durations and writes the tick count, time, percentiles and both snapshots as name and value
 * lines.
 */
#include "platform/win32/halovane/tick_stats.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>

namespace halovane::win32 {

namespace {

// Cap on stored durations (1,048,576 int64 values), reserved up front so push_back never
// reallocates; later ticks overwrite the oldest slots.
constexpr std::size_t kMaxDurations = 1 << 20;

// Joins the two 32-bit halves into one count of 100-nanosecond units, the unit GetProcessTimes
// reports.
std::uint64_t FileTimeCount(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

TickStats::TickStats() {
    // GetEnvironmentVariableA returns 0 when the variable is unset, and the needed size when the
    // buffer is too small, so only a length below the buffer size means path_ holds the whole
    // name.
    const DWORD length = GetEnvironmentVariableA("HALO_TICK_STATS", path_, sizeof path_);
    enabled_ = length > 0 && length < sizeof path_;
    if (enabled_) {
        QueryPerformanceFrequency(&frequency_);
        QueryPerformanceCounter(&runStart_);
        durations_.reserve(kMaxDurations);
    }
}

void TickStats::Started() {
    if (enabled_) {
        start_ = TakeSnapshot();
        // Restarting the run clock here makes the report's seconds cover the run after start-up.
        QueryPerformanceCounter(&runStart_);
    }
}

void TickStats::EndTick() {
    if (!enabled_) {
        return;
    }
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const std::int64_t duration = now.QuadPart - tickStart_.QuadPart;
    if (durations_.size() < kMaxDurations) {
        durations_.push_back(duration);  // within the reserved capacity: no allocation
    } else {
        // Ring overwrite: the tick number modulo the cap picks the slot, so tick 1,048,577
        // replaces slot 1; ticks_ keeps counting every tick, so the reported count can exceed the
        // samples kept.
        durations_[ticks_ % kMaxDurations] = duration;
    }
    ++ticks_;
}

// Any counter whose query fails stays zero.
TickStats::Snapshot TickStats::TakeSnapshot() {
    Snapshot snapshot;
    HANDLE process = GetCurrentProcess();
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    // The extended struct is passed through the base type's pointer with its full size, so
    // PrivateUsage is filled too.
    if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                             sizeof memory)) {
        snapshot.workingSet = memory.WorkingSetSize;
        snapshot.privateBytes = memory.PrivateUsage;
    }
    DWORD handles = 0;
    if (GetProcessHandleCount(process, &handles)) {
        snapshot.handles = handles;
    }
    snapshot.gdiObjects = GetGuiResources(process, GR_GDIOBJECTS);
    snapshot.userObjects = GetGuiResources(process, GR_USEROBJECTS);
    return snapshot;
}

void TickStats::WriteReport() {
    if (!enabled_) {
        return;
    }
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const double seconds =
        static_cast<double>(now.QuadPart - runStart_.QuadPart) / frequency_.QuadPart;
    FILETIME created, exited, kernel, user;
    double cpuSeconds = 0;
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        // Kernel plus user time in 100-ns units, divided by 10^7, gives CPU seconds; it stays 0 if
        // the query fails.
        cpuSeconds = static_cast<double>(FileTimeCount(kernel) + FileTimeCount(user)) / 1e7;
    }
    std::vector<std::int64_t> sorted(durations_);
    std::sort(sorted.begin(), sorted.end());
    auto micros = [this](std::int64_t counts) {
        return static_cast<double>(counts) * 1e6 / static_cast<double>(frequency_.QuadPart);
    };
    auto percentile = [&](double p) {
        if (sorted.empty()) {
            return 0.0;
        }
        // The index is truncated down: with 11 samples, p 0.9 gives index 9. An empty list reports
        // 0.
        const auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
        return micros(sorted[index]);
    };
    const Snapshot end = TakeSnapshot();
    // If the file cannot be opened, nothing is written.
    std::FILE* out = std::fopen(path_, "w");
    if (out == nullptr) {
        return;
    }
    std::fprintf(out, "ticks %llu\n", static_cast<unsigned long long>(ticks_));
    std::fprintf(out, "seconds %.3f\n", seconds);
    std::fprintf(out, "cpu_seconds %.3f\n", cpuSeconds);
    std::fprintf(out, "tick_median_us %.1f\n", percentile(0.5));
    std::fprintf(out, "tick_p90_us %.1f\n", percentile(0.9));
    std::fprintf(out, "tick_max_us %.1f\n", sorted.empty() ? 0.0 : micros(sorted.back()));
    const Snapshot* snapshots[2] = {&start_, &end};
    const char* names[2] = {"start", "end"};
    for (int i = 0; i < 2; ++i) {
        std::fprintf(out,
                     "%s working_set %llu private_bytes %llu handles %lu gdi_objects %lu "
                     "user_objects %lu\n",
                     names[i], static_cast<unsigned long long>(snapshots[i]->workingSet),
                     static_cast<unsigned long long>(snapshots[i]->privateBytes),
                     snapshots[i]->handles, snapshots[i]->gdiObjects, snapshots[i]->userObjects);
    }
    std::fclose(out);
}

}  // namespace halovane::win32
