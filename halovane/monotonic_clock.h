#pragma once
// The time the core measures between frames: a clock that never goes back (not the wall
// clock, which the user or the network may set). Tests give a fake one.

#include <cstdint>

namespace halo {

class MonotonicClock {
  public:
    virtual ~MonotonicClock() = default;
    // Microseconds since an arbitrary moment fixed for the whole run.
    virtual std::int64_t NowMicroseconds() = 0;
};

// The system's monotonic clock.
MonotonicClock& SystemMonotonicClock();

}  // namespace halo
