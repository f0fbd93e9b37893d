/*
 * Holds the screen source, the sound player and the power listener behind the window. OpenCapture
 * reopens a source it already has, or else chooses one through ChooseScreenSource; either way it
 * returns the reason for the user, empty on success. AcquireScreen builds on it but throws
 * instead, while Screen and Capture answer empty values when there is no source. CreateZone
 * reports a failure as false plus a line on standard error, and StartPower replaces any earlier
 * listener, keeping it only if it starts.
 */
#include "platform/linux/halovane/halovane_services.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/linux/common/screen_choice.h"

namespace halovane::qt {

std::string HalovaneWindow::Services::OpenCapture() {
    if (capture) {
        try {
            capture->Open();  // the path chosen before
        } catch (const std::exception& error) {
            // The failure comes back as text and the source is kept, so the next call tries Open
            // on it again.
            return error.what();
        }
        return {};
    }
    // X11, wlroots screen copies or the desktop portal, whichever reads this session's screen.
    halo::linux_layer::ScreenChoice choice = halo::linux_layer::ChooseScreenSource();
    // AcquireScreen dereferences capture whenever problem is empty, so an empty problem has to
    // come with a source.
    capture = std::move(choice.source);
    return choice.problem;
}

ScreenSize HalovaneWindow::Services::Screen() const {
    return capture ? capture->GetScreenSize() : ScreenSize{};
}

void HalovaneWindow::Services::AcquireScreen() {
    if (!capture) {
        if (std::string problem = OpenCapture(); !problem.empty()) {
            throw std::runtime_error(problem);
        }
    }
    // A kept source may have been closed by ReleaseScreen; it is opened again here, and Open's
    // exception goes to the caller.
    if (!capture->IsOpen()) {
        capture->Open();
    }
}

void HalovaneWindow::Services::ReleaseScreen() {
    if (capture) {
        capture->Close();
    }
}

bool HalovaneWindow::Services::CreateZone(int zone, std::uint16_t width, std::uint16_t height) {
    try {
        if (!capture) {
            throw std::runtime_error("the screen is not open");
        }
        capture->CreateZone(zone, width, height);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "halovane: zone %d: %s\n", zone + 1, error.what());
        return false;
    }
    return true;
}

halo::PixelBlock HalovaneWindow::Services::Capture(int zone, std::uint16_t x, std::uint16_t y) {
    return capture ? capture->Capture(zone, x, y) : halo::PixelBlock{};
}

bool HalovaneWindow::Services::PlaySound(const char* path) {
    return sound.PlayFile(path);
}

void HalovaneWindow::Services::StartPower(std::function<void(std::uint32_t)> onEvent) {
    power = std::make_unique<halo::linux_layer::LogindPower>();
    // Each lambda holds its own copy of onEvent, so the callbacks outlive the argument.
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
