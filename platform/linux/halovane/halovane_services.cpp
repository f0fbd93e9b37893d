#include "platform/linux/halovane/halovane_services.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <utility>

namespace halovane::qt {

std::string HalovaneWindow::Services::OpenCapture() {
    try {
        capture.Open();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

void HalovaneWindow::Services::CloseCapture() {
    capture.Close();
}

ScreenSize HalovaneWindow::Services::Screen() const {
    return capture.GetScreenSize();
}

void HalovaneWindow::Services::AcquireScreen() {
    if (!capture.IsOpen()) {
        capture.Open();
    }
}

void HalovaneWindow::Services::ReleaseScreen() {
    capture.Close();
}

bool HalovaneWindow::Services::CreateZone(int zone, std::uint16_t width, std::uint16_t height) {
    try {
        capture.CreateZone(zone, width, height);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "halovane: zone %d: %s\n", zone + 1, error.what());
        return false;
    }
    return true;
}

halo::PixelBlock HalovaneWindow::Services::Capture(int zone, std::uint16_t x, std::uint16_t y) {
    return capture.Capture(zone, x, y);
}

bool HalovaneWindow::Services::PlaySound(const char* path) {
    return sound.PlayFile(path);
}

void HalovaneWindow::Services::StartPower(std::function<void(std::uint32_t)> onEvent) {
    power = std::make_unique<halo::linux_layer::LogindPower>();
    power->SetSuspendCallback([onEvent] { onEvent(kPowerSuspend); });
    power->SetResumeCallback([onEvent] { onEvent(kPowerResume); });
    // Without a system bus or a login manager the program runs without power handling.
    if (!power->Start()) {
        power.reset();
    }
}

void HalovaneWindow::Services::StopPower() {
    power.reset();
}

}  // namespace halovane::qt
