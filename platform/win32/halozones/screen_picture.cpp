#include "platform/win32/halozones/screen_picture.h"

#include <exception>

namespace halozones::win32 {

namespace {

// SetWindowDisplayAffinity's value that keeps a window out of screen copies (Windows 10
// version 2004 and later).
constexpr DWORD kExcludeFromCapture = 0x00000011;
// How long the desktop gets to repaint what the hidden editor covered.
constexpr DWORD kRepaintWaitMs = 300;

// The picture is one capture rectangle: the whole screen.
constexpr int kWholeScreen = 0;

}  // namespace

bool ScreenPicture::Open() {
    try {
        capture_.Open();
        const halovane::ScreenSize size = capture_.Size();
        if (!capture_.IsOpen() || size.width == 0 || size.height == 0 || size.width > 65535 ||
            size.height > 65535) {
            reason_ = "Paused: the screen cannot be read.";
            return false;
        }
        capture_.PrepareZone(kWholeScreen, {0, 0, static_cast<std::uint16_t>(size.width),
                                            static_cast<std::uint16_t>(size.height)});
    } catch (const std::exception& error) {
        reason_ = std::string("Paused: ") + error.what();
        return false;
    }
    ready_ = true;
    Take();
    return true;
}

void ScreenPicture::ExcludeWindow(HWND window) {
    if (!ready_ || SetWindowDisplayAffinity(window, kExcludeFromCapture) != FALSE) {
        return;
    }
    reason_ =
        "Paused picture: this system cannot leave the editor out of a screen copy (Windows 10 "
        "2004 and later can). F5: a new picture.";
}

void ScreenPicture::Refresh() {
    if (!Paused()) {
        Take();
    }
}

void ScreenPicture::RetakeWithWindowHidden(HWND window) {
    if (!ready_) {
        return;
    }
    ShowWindow(window, SW_HIDE);
    GdiFlush();
    Sleep(kRepaintWaitMs);
    Take();
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
}

void ScreenPicture::Take() {
    if (ready_) {
        pixels_ = capture_.CaptureZone(kWholeScreen).pixels;
    }
}

}  // namespace halozones::win32
