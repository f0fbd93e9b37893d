#pragma once
// Tintcheck's main window class: one send cycle per timer tick and per move of the red
// slider, sending the chosen colour as the first three zones of a frame.

#include <cstdint>

#include "link/device_link.h"
#include "tintcheck/tintcheck_platform.h"

namespace tintcheck {

inline constexpr char kWindowTitle[] = "http://halovane.example.org/tintcheck";
inline constexpr std::uint32_t kFrameLength = 10;

class TintcheckApp {
  public:
    TintcheckApp(TintcheckPlatform& platform, halo::DeviceLink& link);
    TintcheckApp(const TintcheckApp&) = delete;
    TintcheckApp& operator=(const TintcheckApp&) = delete;

    void Start();
    // One send cycle: open, set up, write one frame, close.
    void SendCycle();
    void Shutdown();
    // A move of the red slider runs the send cycle at once.
    void RedSliderMoved() { SendCycle(); }

    bool TimerEnabled() const { return timerEnabled_; }
    bool Closing() const { return closing_; }

  private:
    void SetTimerEnabled(bool enabled);

    TintcheckPlatform& platform_;
    halo::DeviceLink& link_;
    bool timerEnabled_ = true;
    bool closing_ = false;
};

}  // namespace tintcheck
