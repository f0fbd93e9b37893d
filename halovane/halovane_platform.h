#pragma once
// What Halovane's core needs of the platform it runs on: its controls, the frame timer, the
// notification-area icon, sounds and message boxes. Each platform layer's window implements it
// (Win32 and Qt); tests use a recording fake. The screen is a collaborator of its own
// (halovane/screen_capture.h).

#include <cstdint>
#include <string_view>

#include "common/message_dialogs.h"

namespace halovane {

// The labels that show a slider's value, in the order the window creates them: the three
// channel gains, then brightness and saturation.
enum class ValueLabel { RedGain, GreenGain, BlueGain, Brightness, Saturation };

// The five sliders, in tab order.
enum class Slider { Brightness, Saturation, Red, Green, Blue };

class HalovanePlatform : public halo::MessageDialogs {
  public:
    // Controls.
    virtual void SetLabelText(ValueLabel label, std::string_view text) = 0;
    // Moves the slider's thumb; raises no change event (the core does that itself).
    virtual void ShowSliderPosition(Slider bar, int position) = 0;

    // The frame timer: a window timer on the window thread. Enabling (re)starts its count;
    // an interval of 0 arms nothing. Throws when the system has no timer left.
    virtual void SetFrameTimer(bool enabled, std::uint16_t intervalMs) = 0;

    // Plays a wave file synchronously; false when it could not be played.
    virtual bool PlaySoundFile(const char* path) = 0;

    // Main window and application.
    virtual void KeepMainWindowHiddenAtStart() = 0;
    virtual void MinimizeApplication() = 0;
    virtual void RestoreApplication() = 0;
    virtual void ShowMainWindow() = 0;
    virtual void BringApplicationToFront() = 0;
    // Asks the main window to close, which ends the message loop once the handler returns.
    virtual void CloseMainWindow() = 0;

    // Notification-area icon.
    virtual void SetTrayIconVisible(bool visible) = 0;
    // Hides the main window and its taskbar button.
    virtual void HideToTray() = 0;
};

}  // namespace halovane
