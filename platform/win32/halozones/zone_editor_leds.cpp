// The LED test: the device is opened when a test is switched on and closed when it is switched
// off. "Light the selected zone" sends one frame with the selected zones white and every other
// zone off, and again after each change; "Show live colours" sends the live colours with every
// new picture, as Halovane's tick would. A failure switches the test off and shows one line.

#include "common/trace_log.h"
#include "platform/win32/halozones/editor_menu.h"
#include "platform/win32/halozones/zone_editor_window.h"

namespace halozones::win32 {

void ZoneEditorWindow::SetLedMode(LedMode mode) {
    if (mode != LedMode::Off && !leds_.Open()) {
        mode = LedMode::Off;
        halo::TraceLine({"zones leds failed ", leds_.Problem()});
    }
    if (mode == LedMode::Off) {
        leds_.Close();
    }
    ledMode_ = mode;
    ShowLedMode(menu_, mode == LedMode::LightSelected ? kLightSelected
                       : mode == LedMode::LiveColours ? kShowLiveColours
                                                      : kLedsOff);
    if (mode != LedMode::Off) {
        SendLedFrame();
    }
    InvalidateRect(window_, nullptr, FALSE);
}

void ZoneEditorWindow::SendLedFrame() {
    const std::size_t length = ledMode_ == LedMode::LiveColours
                                   ? BuildColourFrame(document_.Channels(), colours_, ledFrame_)
                                   : document_.TestFrame(ledFrame_);
    if (length == 0) {
        return;  // Halovane writes nothing for this "Channels" either
    }
    if (!leds_.Send(std::span<const std::uint8_t>(ledFrame_.data(), length))) {
        ledMode_ = LedMode::Off;
        ShowLedMode(menu_, kLedsOff);
        halo::TraceLine({"zones leds failed ", leds_.Problem()});
    }
}

}  // namespace halozones::win32
