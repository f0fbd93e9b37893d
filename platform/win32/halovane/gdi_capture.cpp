/*
 * Provides the GDI screen source. Open takes the desktop's device context and the screen size.
 * PrepareZone gives a zone a 24-bit top-down DIB section, selected into a memory context of its
 * own. CaptureZone then copies that zone's screen rectangle into the bitmap and hands out a view
 * of its bits. Close undoes all of this, and both Open and the destructor run it.
 */
#include "platform/win32/halovane/gdi_capture.h"

#include <stdexcept>
#include <utility>

#include "common/trace_events.h"

namespace halovane::win32 {

GdiCapture::~GdiCapture() {
    Close();
}

void GdiCapture::Open() {
    // Closing first lets Open be called again without keeping an earlier context or earlier zone
    // bitmaps.
    Close();
    desktopWindow_ = calls_.desktopWindow();
    desktopDC_ = calls_.getDC(desktopWindow_);
    open_ = true;
    // The size is that of the primary screen, in pixels.
    size_ = {static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN)),
             static_cast<std::uint32_t>(GetSystemMetrics(SM_CYSCREEN))};
}

void GdiCapture::PrepareZone(int zone, const halo::ZoneRect& place) {
    const std::uint16_t width = place.W;
    const std::uint16_t height = place.H;
    if (desktopDC_ == nullptr) {
        // Nothing to copy from: a bitmap made without the desktop's context would read black.
        throw std::runtime_error(ZonePictureFailureText(zone, width, height));
    }
    // Every failure throws before the zone is touched, so a failed call leaves the zone's earlier
    // bitmap in place.
    ZoneBitmap& capture = zones_[zone];
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    halo::win32::ScopedBitmap bitmap(
        CreateDIBSection(desktopDC_, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    halo::win32::ScopedMemoryDC dc;
    if (bitmap != nullptr) {
        dc = halo::win32::ScopedMemoryDC(desktopDC_);
    }
    if (bitmap == nullptr || dc == nullptr || bits == nullptr) {
        throw std::runtime_error(ZonePictureFailureText(zone, width, height));
    }
    capture.selection.Restore();  // a zone made again lets go of its earlier bitmap first
    capture.dc = std::move(dc);
    capture.bitmap = std::move(bitmap);
    capture.selection = halo::win32::ScopedSelectObject(capture.dc, capture.bitmap);
    capture.bits = static_cast<const std::uint8_t*>(bits);
    // Rows are padded to a multiple of 4 bytes: a width of 10 gives (240 + 31) / 32 * 4 = 32
    // bytes, 30 of pixels and 2 of padding.
    capture.stride = ((static_cast<std::ptrdiff_t>(width) * 24 + 31) / 32) * 4;
    capture.width = width;
    capture.height = height;
    capture.x = place.X;
    capture.y = place.Y;
    halo::TraceCaptureBitmap(zone, width, height);
}

ZoneCapture GdiCapture::CaptureZone(int zone) {
    ZoneBitmap& capture = zones_[zone];
    BitBlt(capture.dc, 0, 0, capture.width, capture.height, desktopDC_, capture.x, capture.y,
           SRCCOPY);
    // GdiFlush makes the copy finish before the caller reads the DIB's bits directly.
    GdiFlush();
    return {
        {capture.bits, capture.stride, capture.width, capture.height, halo::PixelFormat::Bgr24}};
}

void GdiCapture::Close() {
    for (ZoneBitmap& capture : zones_) {
        // Deselected first, then the context deleted, then the bitmap.
        capture.selection.Restore();
        capture.dc = halo::win32::ScopedMemoryDC();
        capture.bitmap.Reset();
        capture.bits = nullptr;
        capture.stride = 0;
        capture.width = capture.height = 0;
        capture.x = capture.y = 0;
    }
    if (desktopDC_ != nullptr) {
        // The context is released with the same window it was taken from.
        calls_.releaseDC(desktopWindow_, desktopDC_);
        desktopDC_ = nullptr;
    }
    desktopWindow_ = nullptr;
    open_ = false;
}

}  // namespace halovane::win32
