#pragma once
// What Halovane's core needs of the platform it runs on: its controls, the frame timer, the
// notification-area icon, sounds, the screen and message boxes. The Win32 layer implements
// it for the real program; tests use a recording fake.

#include <cstdint>
#include <string_view>

#include "capture/colour_pipeline.h"
#include "common/message_dialogs.h"

namespace halovane {

// The labels that show a slider's value, in the order the window creates them: the three
// channel gains, then brightness and saturation.
enum class ValueLabel { RedGain, GreenGain, BlueGain, Brightness, Saturation };

// The five sliders, in tab order.
enum class Slider { Brightness, Saturation, Red, Green, Blue };

struct ScreenSize {
    std::uint32_t width;
    std::uint32_t height;
};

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

    // Screen.
    virtual ScreenSize GetScreenSize() = 0;
    virtual void AcquireDesktopDC() = 0;
    // Releases what AcquireDesktopDC took; harmless when nothing was taken.
    virtual void ReleaseDesktopDC() = 0;
    // Creates zone `zone`'s capture bitmap (index in slot order) of width x height pixels,
    // both at least 1. Throws when the system cannot provide it.
    virtual void CreateCaptureBitmap(int zone, std::uint16_t width, std::uint16_t height) = 0;
    // Copies the screen rectangle into zone `zone`'s bitmap and returns its pixels, rows
    // top first, in the format the block states (3-byte blue-green-red for a Windows bitmap,
    // 4-byte blue-green-red-unused for an X11 or Wayland image). Valid until the next call for
    // the same zone.
    virtual halo::PixelBlock CaptureZone(int zone, std::uint16_t x, std::uint16_t y) = 0;
};

}  // namespace halovane
