#pragma once
// Tintcheck's main window class: one send cycle per timer tick and per move of the red
// slider, sending the chosen colour as the first three zones of a frame.

#include <cstdint>

#include "colortest/tintcheck_platform.h"
#include "link/device_link.h"

namespace tintcheck {

inline constexpr char kWindowTitle[] = "http://halovane.example.org/tintcheck";
inline constexpr std::uint32_t kFrameLength = 10;

class TForm1 {
  public:
    TForm1(TintcheckPlatform& platform, halo::DeviceLink& link);
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    void FormCreate();
    // One send cycle: open, set up, write one frame, close.
    void Timer1Timer();
    void FormDestroy();
    // TrackBar1's change event runs the send cycle at once.
    void TrackBar1Change() { Timer1Timer(); }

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
