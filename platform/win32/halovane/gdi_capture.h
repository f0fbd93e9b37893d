#pragma once
// Reads the screen through GDI: the desktop window's device context, and one 24-bit DIB section
// per zone, selected into a memory context of its own, that each capture fills with BitBlt.
// Pixels are 3-byte blue-green-red (halo::PixelFormat::Bgr24), rows padded to 4 bytes.
//
// Open never throws: without the desktop's device context (GetDC failed) the source is open all
// the same and every zone's picture fails to be made, with the capture-bitmap text.

#include <windows.h>

#include <array>
#include <cstdint>

#include "halovane/screen_capture.h"
#include "halovane/zone_layout.h"
#include "platform/win32/common/scoped_gdi.h"

namespace halovane::win32 {

// The calls that reach the desktop window's device context; tests put their own in.
struct DesktopDCCalls {
    HWND(WINAPI* desktopWindow)() = GetDesktopWindow;
    HDC(WINAPI* getDC)(HWND) = GetDC;
    int(WINAPI* releaseDC)(HWND, HDC) = ReleaseDC;
};

class GdiCapture final : public ScreenCapture {
  public:
    explicit GdiCapture(DesktopDCCalls calls = {}) : calls_(calls) {}
    ~GdiCapture() override;  // Close()
    GdiCapture(const GdiCapture&) = delete;
    GdiCapture& operator=(const GdiCapture&) = delete;

    void Open() override;
    bool IsOpen() const override { return open_; }
    ScreenSize Size() const override { return size_; }
    // Throws std::runtime_error with the capture-bitmap text when the system cannot provide the
    // bitmap or its context, or there is no desktop device context to copy from.
    void PrepareZone(int zone, const halo::ZoneRect& place) override;
    // The copy's result is not examined: on failure the zone is computed from whatever the
    // bitmap holds. The zone picture stays valid as ScreenCapture says (in fact until the next
    // capture of the same zone).
    ZoneCapture CaptureZone(int zone) override;
    // The black-border lines are bitmaps as the zones are, copied at every capture.
    bool ReadsBorderLines() const override { return true; }
    void Close() override;

  private:
    // A zone's bitmap, selected into a memory context of its own while the program runs.
    // Declared in this order so that the bitmap is deselected, then the context deleted, then
    // the bitmap.
    struct ZoneBitmap {
        halo::win32::ScopedBitmap bitmap;
        halo::win32::ScopedMemoryDC dc;
        halo::win32::ScopedSelectObject selection;
        const std::uint8_t* bits = nullptr;
        std::ptrdiff_t stride = 0;
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        // The zone's place on the screen, which each capture copies.
        std::uint16_t x = 0;
        std::uint16_t y = 0;
    };

    DesktopDCCalls calls_;
    bool open_ = false;
    // The desktop window whose context desktopDC_ is: it is released with the same window.
    HWND desktopWindow_ = nullptr;
    HDC desktopDC_ = nullptr;
    ScreenSize size_{0, 0};
    std::array<ZoneBitmap, kCapturePictures> zones_{};  // the zones, then the border lines
};

}  // namespace halovane::win32
