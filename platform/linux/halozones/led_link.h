#pragma once
// The zone editor's link to the LED controller, found as Halovane finds it (--port, else the
// vendor's driver or the FTDI serial ports, see link/driver_choice.h) and set up with
// Halovane's port settings. The port is open only while an LED test is on. A failure never
// opens a box: the link keeps it as one line (Problem()) for the window's status line, so a
// busy port (Halovane running) is reported once, not in a box per frame.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/message_dialogs.h"
#include "link/d2xx_api.h"
#include "link/device_link.h"

namespace halozones::qt {

class LedLink : public halo::MessageDialogs {
  public:
    // `port`: the --port path, or empty.
    explicit LedLink(std::string port);
    ~LedLink() override;

    // Opens and sets up the controller. False when it cannot be opened; Problem() says why.
    bool Open();
    bool IsOpen() const { return open_; }
    // Writes one frame. False (and the link closed) when the write failed.
    bool Send(std::span<const std::uint8_t> frame);
    // Closes the controller; nothing more is sent.
    void Close();

    // The last failure, as one line (English, for TranslateShownText); empty when there was
    // none since the last Open, or when the driver gave no reason.
    const std::string& Problem() const { return problem_; }

    // The link's error boxes become the problem line (caption dropped, lines joined).
    void ShowError(std::string_view caption, std::string_view text) override;

  private:
    std::string port_;
    std::unique_ptr<halo::D2xxApi> driver_;
    std::unique_ptr<halo::DeviceLink> link_;
    bool open_ = false;
    std::string problem_;
};

}  // namespace halozones::qt
