#pragma once
// Reads the screen through the desktop portal's screen cast (GNOME, KDE and other Wayland
// desktops): the portal asks the user which screen to share (once; the permission is kept in the
// settings folder) and hands over a PipeWire stream of it, whose newest picture each tick reads
// without waiting for one.
//
// Pixels are handed over as halo::PixelFormat::Bgrx32 rows, whatever order the stream uses. The
// screen size is the stream's. A zone's part outside the picture, and every zone before the first
// frame, reads black. A zone the stream's damage left alone since its previous capture, or one
// captured while no new picture came, is given with its last pixels and `changed` false.
//
// When the user declines to share the screen, or later stops sharing it, the source reports
// Lost() with a text for the user, and the core sends no frames.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "capture/colour_pipeline.h"
#include "capture/screen_capture.h"
#include "capture/zone_layout.h"
#include "platform/linux/screen/pipewire_stream.h"
#include "platform/linux/screen/screencast_portal.h"
#include "platform/linux/screen/zone_image.h"

namespace halo::linux_layer {

struct PortalCaptureOptions {
    ScreenCastOptions portal;
    // The longest wait for the stream's format after the portal started it.
    std::chrono::milliseconds formatTimeout = std::chrono::seconds(10);
};

class PortalCapture final : public halovane::ScreenCapture {
  public:
    // `settingsFolder`: the folder of the program's config.txt, where the portal's restore token
    // is kept.
    explicit PortalCapture(std::filesystem::path settingsFolder);
    explicit PortalCapture(PortalCaptureOptions options);
    ~PortalCapture() override;  // Close()
    PortalCapture(const PortalCapture&) = delete;
    PortalCapture& operator=(const PortalCapture&) = delete;

    // The text shown when the user stopped sharing the screen.
    static const char* StoppedText();

    // Asks the portal for the screen and waits (running the Qt event loop) for the user's
    // consent and the stream's first format. Throws std::runtime_error with a text for the user
    // when the portal or PipeWire fails. When the user declines, the source opens without a
    // picture: Lost() is true, the size 0 x 0.
    void Open() override;
    bool IsOpen() const override;
    halovane::ScreenSize Size() const override;
    void PrepareZone(int zone, std::uint16_t width, std::uint16_t height) override;
    halovane::ZoneCapture CaptureZone(int zone, std::uint16_t x, std::uint16_t y) override;
    void Close() override;

    bool Lost() const override;
    std::string LostText() const override;

    // The stream behind the source, for tests.
    const PipeWireStream& Stream() const { return stream_; }

  private:
    PortalCaptureOptions options_;
    ScreenCastPortal portal_;
    PipeWireStream stream_;
    bool open_ = false;
    bool refused_ = false;
    std::string refusedText_;
    halovane::ScreenSize size_{0, 0};
    ZoneImage zones_[halo::ZoneCount];
};

}  // namespace halo::linux_layer
