/*
 * Supplies the one program-wide clock, steady_clock read as whole microseconds, which
 * SystemMonotonicClock hands out by reference.
 */
#include "halovane/monotonic_clock.h"

#include <chrono>

namespace halo {

namespace {

class SteadyClock : public MonotonicClock {
  public:
    std::int64_t NowMicroseconds() override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

MonotonicClock& SystemMonotonicClock() {
    // Built on first call; every caller shares it.
    static SteadyClock clock;
    return clock;
}

}  // namespace halo
