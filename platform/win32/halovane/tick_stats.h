#pragma once
// Optional diagnostics of the running program, for the performance and soak measurements:
// the duration of every frame tick (high-resolution clock), the process's CPU time, and its
// memory, handle and GDI/user object counts at start and at the end. Active only when the
// environment variable HALO_TICK_STATS names a report file; costs nothing otherwise. Every
// buffer is made at start-up, so measuring allocates nothing per tick.

#include <windows.h>

#include <cstdint>
#include <vector>

namespace halovane::win32 {

class TickStats {
  public:
    TickStats();
    bool Enabled() const { return enabled_; }
    // Marks the end of start-up: takes the first resource snapshot.
    void Started();
    void BeginTick() {
        if (enabled_) {
            QueryPerformanceCounter(&tickStart_);
        }
    }
    void EndTick();
    // Writes the report (called once, at the end of the run).
    void WriteReport();

  private:
    struct Snapshot {
        std::uint64_t workingSet = 0;
        std::uint64_t privateBytes = 0;
        unsigned long handles = 0;
        unsigned long gdiObjects = 0;
        unsigned long userObjects = 0;
    };
    static Snapshot TakeSnapshot();

    bool enabled_ = false;
    char path_[MAX_PATH] = {};
    LARGE_INTEGER frequency_{};
    LARGE_INTEGER tickStart_{};
    LARGE_INTEGER runStart_{};
    std::vector<std::int64_t> durations_;  // clock counts, a ring once full
    std::uint64_t ticks_ = 0;
    Snapshot start_{};
};

}  // namespace halovane::win32
