/*
 * Runs Tintcheck's send cycle: it stops the timer, opens device 0, runs setup, fills the link's
 * frame with the slider colour three times behind the sync byte, writes it, shows the numbers,
 * closes and restarts the timer. A failed open sets the closing flag, which makes every later
 * cycle return at once.
 */
#include "tintcheck/tintcheck_app.h"

#include <cstdio>
#include <string_view>

#include "link/frame_format.h"

namespace tintcheck {

namespace {

// One sync byte plus three slots of three bytes gives the 10 bytes of kFrameLength.
constexpr int kZoneSlots = 3;

// Keeps the low 8 bits, so a position of 300 would go out as 44.
std::uint8_t LowByte(int position) {
    return static_cast<std::uint8_t>(position & 0xFF);
}

}  // namespace

TintcheckApp::TintcheckApp(TintcheckPlatform& platform, halo::DeviceLink& link)
    : platform_(platform), link_(link) {}

void TintcheckApp::SetTimerEnabled(bool enabled) {
    timerEnabled_ = enabled;
    platform_.SetSendTimer(enabled);
}

void TintcheckApp::Start() {
    SetTimerEnabled(false);
    link_.SetTintcheckPortParams();
    SetTimerEnabled(true);
}

void TintcheckApp::SendCycle() {
    // Once the window is closing no cycle may reach the device or show a box again.
    if (closing_) {
        return;
    }
    SetTimerEnabled(false);

    // The timer is restarted before Shutdown, so the log ends "timer on", "close window".
    if (link_.OpenByIndex() != 0) {
        SetTimerEnabled(true);
        Shutdown();
        return;
    }
    // Setup statuses are not checked here; the write and close run whatever they return.
    link_.RunSetupSequence();

    const int red = platform_.SliderPosition(ColourBar::Red);
    const int green = platform_.SliderPosition(ColourBar::Green);
    const int blue = platform_.SliderPosition(ColourBar::Blue);
    auto& frame = link_.FrameBuffer;
    frame[0] = halo::kSyncByte;
    for (int slot = 0; slot < kZoneSlots; ++slot) {
        frame[1 + 3 * slot] = LowByte(red);
        frame[2 + 3 * slot] = LowByte(green);
        frame[3 + 3 * slot] = LowByte(blue);
    }

    platform_.SetSwatchColour(static_cast<std::uint32_t>(LowByte(red)) + 256u * LowByte(green) +
                              65536u * LowByte(blue));
    link_.WriteBuffer(kFrameLength);

    char text[16];
    const struct {
        NumberLabel label;
        int value;
    } numbers[] = {{NumberLabel::Red, red}, {NumberLabel::Green, green}, {NumberLabel::Blue, blue}};
    for (const auto& number : numbers) {
        // The labels show the raw positions, not their low bytes.
        const int length = std::snprintf(text, sizeof text, "%d", number.value);
        platform_.SetLabelText(number.label,
                               std::string_view(text, static_cast<std::size_t>(length)));
    }

    link_.CloseDevice();
    SetTimerEnabled(true);
}

void TintcheckApp::Shutdown() {
    closing_ = true;
    platform_.CloseMainWindow();
}

}  // namespace tintcheck
