#pragma once
// What Tintcheck's core needs of its platform: the sliders' positions, the swatch and number
// labels, the send timer, closing the window, and message boxes.

#include <cstdint>
#include <string_view>

#include "common/message_dialogs.h"

namespace tintcheck {

// The number labels beside the sliders.
enum class NumberLabel { Red, Green, Blue };

// The sliders, in tab order.
enum class ColourBar { Red, Green, Blue };

class TintcheckPlatform : public halo::MessageDialogs {
  public:
    virtual int SliderPosition(ColourBar bar) = 0;
    // Paints the swatch with the colour red + 256 * green + 65536 * blue.
    virtual void SetSwatchColour(std::uint32_t colour) = 0;
    virtual void SetLabelText(NumberLabel label, std::string_view text) = 0;
    // The 1 ms send timer; enabling restarts its count.
    virtual void SetSendTimer(bool enabled) = 0;
    // Asks the main window to close, which ends the program.
    virtual void CloseMainWindow() = 0;
};

}  // namespace tintcheck
