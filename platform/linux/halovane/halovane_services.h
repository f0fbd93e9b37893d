#pragma once
// The Linux services behind Halovane's window: the screen (X11, wlroots screen copies or the
// desktop portal), sounds (ALSA) and suspend and resume (logind). Kept apart from the window's
// header so that no X11, Wayland or ALSA declaration meets Qt's.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "capture/colour_pipeline.h"
#include "capture/halovane_platform.h"
#include "platform/linux/common/alsa_sound.h"
#include "platform/linux/common/logind_power.h"
#include "platform/linux/common/screen_source.h"
#include "platform/linux/halovane/halovane_window.h"

namespace halovane::qt {

struct HalovaneWindow::Services {
    // Chooses and opens the screen's source (screen_choice.h); the reason for the user when no
    // source can read it.
    std::string OpenCapture();
    ScreenSize Screen() const;
    // The screen as the frame ticks read it, from start-up to shutdown: open again if it was
    // released. Throws with the reason when it cannot be opened.
    void AcquireScreen();
    void ReleaseScreen();
    // Makes zone `zone`'s image; false (and the reason on standard error) when it cannot.
    bool CreateZone(int zone, std::uint16_t width, std::uint16_t height);
    halo::PixelBlock Capture(int zone, std::uint16_t x, std::uint16_t y);

    bool PlaySound(const char* path);

    // Calls `onEvent` with the Windows power-event codes (kPowerSuspend, kPowerResume).
    void StartPower(std::function<void(std::uint32_t)> onEvent);
    void StopPower();

    // Made by OpenCapture: the source that can read the screen in this session.
    std::unique_ptr<halo::linux_layer::ScreenSource> capture;
    halo::linux_layer::AlsaSound sound;
    std::unique_ptr<halo::linux_layer::LogindPower> power;
};

}  // namespace halovane::qt
