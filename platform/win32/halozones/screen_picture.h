#pragma once
// The zone editor's picture of the primary screen, taken with Halovane's own GDI capture (the
// whole screen as one capture rectangle), so that the editor shows and averages exactly the
// pixels Halovane reads. The picture is live while the system can leave the editor's own window
// out of a screen copy; otherwise it stays paused on the picture taken before the window showed,
// and says why.

#include <windows.h>

#include <string>

#include "halovane/colour_pipeline.h"
#include "platform/win32/halovane/gdi_capture.h"

namespace halozones::win32 {

class ScreenPicture {
  public:
    // Opens the primary screen and takes the first picture. False when the screen cannot be
    // read; PauseReason() then says why and the picture is black.
    bool Open();
    // Leaves `window` out of every later screen copy when the system can; otherwise pauses the
    // picture with the reason. Call before the window is first shown.
    void ExcludeWindow(HWND window);
    // Takes a new picture, unless paused.
    void Refresh();
    // Takes one new picture with `window` out of sight for a moment (for a paused picture).
    void RetakeWithWindowHidden(HWND window);

    bool Paused() const { return !reason_.empty(); }
    const std::string& PauseReason() const { return reason_; }
    // The last picture: the whole screen, rows top first, 3-byte blue-green-red.
    const halo::PixelBlock& Pixels() const { return pixels_; }
    int Width() const { return static_cast<int>(capture_.Size().width); }
    int Height() const { return static_cast<int>(capture_.Size().height); }

  private:
    void Take();

    halovane::win32::GdiCapture capture_;
    halo::PixelBlock pixels_{nullptr, 0, 0, 0, halo::PixelFormat::Bgr24};
    std::string reason_;
    bool ready_ = false;
};

}  // namespace halozones::win32
