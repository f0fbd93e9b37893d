#pragma once
// A TintcheckPlatform that records what the program asks of its platform, as lines of text in
// call order, and answers the sliders' positions chosen by the test.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tintcheck/tintcheck_platform.h"

namespace tintcheck {

class FakeTintcheckPlatform : public TintcheckPlatform {
  public:
    // Settings of the fake.
    std::array<int, 3> positions{0, 0, 0};  // red, green, blue
    // Runs while a box is up, as a nested message loop would deliver events.
    std::function<void()> onBox;

    // What happened. The log holds "timer on", "timer off", "box <text>", "swatch <colour>",
    // "label <text>" and "close window".
    std::vector<std::string> log;
    std::vector<std::string> boxCaptions;
    std::vector<std::string> boxTexts;
    std::array<std::string, 3> labels{"0", "0", "0"};  // red, green, blue
    std::uint32_t swatch = 0;
    bool timerOn = false;
    int boxesWithTimerOn = 0;  // boxes shown while the send timer ran
    int closeRequests = 0;

    // Every box as "<caption>|<text>", oldest first.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> boxes;
        for (std::size_t i = 0; i < boxTexts.size(); ++i) {
            boxes.push_back(boxCaptions[i] + "|" + boxTexts[i]);
        }
        return boxes;
    }

    void ShowError(std::string_view caption, std::string_view text) override {
        boxCaptions.emplace_back(caption);
        boxTexts.emplace_back(text);
        log.push_back("box " + std::string(text));
        if (timerOn) {
            ++boxesWithTimerOn;
        }
        if (onBox) {
            onBox();
        }
    }
    int SliderPosition(ColourBar bar) override { return positions[static_cast<int>(bar)]; }
    void SetSwatchColour(std::uint32_t colour) override {
        swatch = colour;
        log.push_back("swatch " + std::to_string(colour));
    }
    void SetLabelText(NumberLabel label, std::string_view text) override {
        labels[static_cast<int>(label)] = std::string(text);
        log.push_back("label " + std::string(text));
    }
    void SetSendTimer(bool enabled) override {
        timerOn = enabled;
        log.push_back(enabled ? "timer on" : "timer off");
    }
    void CloseMainWindow() override {
        ++closeRequests;
        log.push_back("close window");
    }
};

}  // namespace tintcheck
