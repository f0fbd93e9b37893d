#pragma once
// The zone editor's link to the LED controller for its LED tests, the same on every system: the
// driver is chosen once, on the first Open, by the function the platform gives (Linux: --port,
// else the vendor's library or the FTDI serial ports; Windows: the vendor's ftd2xx.dll), and
// the controller is found and set up exactly as Halovane does at its start. The port is open
// only while an LED test is on. A failure never opens a box: its text becomes one line
// (Problem()), so a busy port (Halovane running) is reported once, not in a box per frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/message_dialogs.h"
#include "link/d2xx_api.h"
#include "link/device_link.h"

namespace halozones {

class LedTestLink final : private halo::MessageDialogs {
  public:
    // Chooses the driver table; its reports go to `reports` (the link's own problem line).
    using DriverChoice = std::function<halo::D2xxApi(halo::MessageDialogs& reports)>;

    explicit LedTestLink(DriverChoice chooseDriver);
    ~LedTestLink() override;  // Close()
    LedTestLink(const LedTestLink&) = delete;
    LedTestLink& operator=(const LedTestLink&) = delete;

    // Chooses the driver (once), then opens and sets up the controller. False when it could
    // not be opened; Problem() then says why in one line.
    bool Open();
    bool IsOpen() const { return open_; }
    // Writes one frame. False (with the device closed and Problem() set) when the write failed.
    bool Send(std::span<const std::uint8_t> frame);
    // Closes the device; nothing is sent after this.
    void Close();
    // The last failure, as the box Halovane would have shown it, on one line (line breaks
    // become spaces); empty when there was none since the last Open or the driver gave none.
    const std::string& Problem() const { return problem_; }

  private:
    void ShowError(std::string_view caption, std::string_view text) override;

    DriverChoice chooseDriver_;
    std::unique_ptr<halo::D2xxApi> driver_;
    std::unique_ptr<halo::DeviceLink> link_;
    std::string problem_;
    bool open_ = false;
};

}  // namespace halozones
