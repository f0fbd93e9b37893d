#pragma once
// A HalovanePlatform that records what the program asks of its platform, as lines of text in
// call order. The screen's fake (fake_screen_capture.h) writes to the same log.

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "halovane/halovane_platform.h"

namespace halovane {

struct FakeBox {
    std::string caption;
    std::string text;
    bool operator==(const FakeBox&) const = default;
};

class FakeHalovanePlatform : public HalovanePlatform {
  public:
    // Settings of the fake.
    std::vector<std::string> failingSounds;  // paths whose playing fails
    bool timerUnavailable = false;           // enabling the timer throws
    // Runs while a box is up, as a nested message loop would deliver events.
    std::function<void(const FakeBox&)> onBox;

    // What happened.
    std::vector<std::string> log;
    std::vector<FakeBox> boxes;
    std::array<std::string, 5> labels{};  // in ValueLabel's order
    std::array<int, 5> shownPositions{-1, -1, -1, -1, -1};
    bool timerArmed = false;
    std::uint16_t timerInterval = 0;
    bool hiddenAtStart = false;
    bool windowVisible = false;
    bool trayVisible = true;  // the icon is placed when the window is created
    bool closeRequested = false;

    void ShowError(std::string_view caption, std::string_view text) override {
        boxes.push_back({std::string(caption), std::string(text)});
        log.push_back("box " + std::string(caption) + ": " + std::string(text));
        if (onBox) {
            onBox(boxes.back());
        }
    }
    void SetLabelText(ValueLabel label, std::string_view text) override {
        labels[static_cast<int>(label)] = std::string(text);
    }
    void ShowSliderPosition(Slider bar, int position) override {
        shownPositions[static_cast<int>(bar)] = position;
    }
    void SetFrameTimer(bool enabled, std::uint16_t intervalMs) override {
        if (enabled && timerUnavailable) {
            throw std::runtime_error("Not enough timers available");
        }
        timerArmed = enabled && intervalMs != 0;
        timerInterval = intervalMs;
        log.push_back(enabled ? "timer on " + std::to_string(intervalMs) : "timer off");
    }
    bool PlaySoundFile(const char* path) override {
        log.push_back("sound " + std::string(path));
        for (const std::string& failing : failingSounds) {
            if (failing == path) {
                return false;
            }
        }
        return true;
    }
    void KeepMainWindowHiddenAtStart() override {
        hiddenAtStart = true;
        log.push_back("keep hidden");
    }
    void MinimizeApplication() override {
        windowVisible = false;
        trayVisible = true;
        log.push_back("minimize");
    }
    void RestoreApplication() override { log.push_back("restore"); }
    void ShowMainWindow() override {
        windowVisible = true;
        log.push_back("show window");
    }
    void BringApplicationToFront() override { log.push_back("bring to front"); }
    void CloseMainWindow() override {
        closeRequested = true;
        log.push_back("close window");
    }
    void SetTrayIconVisible(bool visible) override {
        trayVisible = visible;
        log.push_back(visible ? "tray on" : "tray off");
    }
    void HideToTray() override {
        windowVisible = false;
        log.push_back("hide to tray");
    }
};

}  // namespace halovane
