#pragma once
// A MonotonicClock that stands still until the test moves it.

#include <cstdint>

#include "halovane/monotonic_clock.h"

namespace halo {

class FakeClock : public MonotonicClock {
  public:
    std::int64_t NowMicroseconds() override { return now; }
    void AdvanceMs(double milliseconds) { now += static_cast<std::int64_t>(milliseconds * 1000.0); }
    std::int64_t now = 1'000'000;
};

}  // namespace halo
