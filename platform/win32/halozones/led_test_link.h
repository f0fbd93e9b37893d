#pragma once
// The zone editor's link to the LED controller: the D2XX device that Halovane uses, found and
// set up exactly as Halovane does at start-up, opened only while an LED test is on. A failed
// driver call does not show a box: its text becomes the one line the editor shows, and the
// device is let go.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/message_dialogs.h"
#include "link/device_link.h"

namespace halozones::win32 {

class LedTestLink final : private halo::MessageDialogs {
  public:
    LedTestLink() = default;
    ~LedTestLink() override;  // Close()
    LedTestLink(const LedTestLink&) = delete;
    LedTestLink& operator=(const LedTestLink&) = delete;

    // Loads the driver (once), then opens and sets up the controller. False when it could
    // not be opened; Problem() then says why in one line.
    bool Open();
    bool IsOpen() const { return open_; }
    // Writes one frame. False (with the device closed and Problem() set) when the write failed.
    bool Send(std::span<const std::uint8_t> frame);
    // Closes the device; nothing is sent after this.
    void Close();
    // The last failure, as the box Halovane would have shown it, on one line.
    const std::string& Problem() const { return problem_; }

  private:
    void ShowError(std::string_view caption, std::string_view text) override;

    std::optional<halo::DeviceLink> link_;
    std::string problem_;
    bool open_ = false;
};

}  // namespace halozones::win32
