#pragma once
// What Tintcheck's core needs of its platform: the sliders' positions, the swatch and number
// labels, the send timer, closing the window, and message boxes.

#include <cstdint>
#include <string_view>

#include "common/message_dialogs.h"

namespace tintcheck {

// The number labels beside the sliders: Label2 (red), Label3 (green), Label4 (blue).
enum class NumberLabel { Label2, Label3, Label4 };

// The sliders: TrackBar1 (red), TrackBar2 (green), TrackBar3 (blue).
enum class ColourBar { TrackBar1, TrackBar2, TrackBar3 };

class TintcheckPlatform : public halo::MessageDialogs {
  public:
    virtual int TrackBarPosition(ColourBar bar) = 0;
    // Paints the swatch (Label1) with the colour red + 256 * green + 65536 * blue.
    virtual void SetSwatchColour(std::uint32_t colour) = 0;
    virtual void SetLabelText(NumberLabel label, std::string_view text) = 0;
    // The 1 ms send timer; enabling restarts its count.
    virtual void SetSendTimer(bool enabled) = 0;
    // Asks the main window to close, which ends the program.
    virtual void CloseMainWindow() = 0;
};

}  // namespace tintcheck
