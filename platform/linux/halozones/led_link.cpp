#include "platform/linux/halozones/led_link.h"

#include <algorithm>

#include "halovane/halovane_app.h"
#include "link/driver_choice.h"

namespace halozones::qt {

LedLink::LedLink(std::string port) : port_(std::move(port)) {}

LedLink::~LedLink() {
    Close();
}

void LedLink::ShowError(std::string_view, std::string_view text) {
    std::string line(text);
    std::replace(line.begin(), line.end(), '\n', ' ');
    // The first report of an attempt is its cause; later ones follow from it.
    if (problem_.empty()) {
        problem_ = line;
    }
}

bool LedLink::Open() {
    if (open_) {
        return true;
    }
    problem_.clear();
    if (!driver_) {
        // Chosen once, as Halovane chooses it at its start.
        driver_ = std::make_unique<halo::D2xxApi>(halo::ChooseDriver(*this, port_));
        link_ = std::make_unique<halo::DeviceLink>(*driver_, *this);
    }
    link_->SetHalovanePortParams();
    const halo::FtStatus status = link_->OpenAtStartup(halovane::kControllerDescription);
    if (status != 0) {
        return false;  // the driver's report, if it made one, is the problem line
    }
    open_ = true;
    return true;
}

bool LedLink::Send(std::span<const std::uint8_t> frame) {
    if (!open_) {
        return false;
    }
    const std::size_t length = std::min(frame.size(), link_->FrameBuffer.size());
    std::copy_n(frame.begin(), length, link_->FrameBuffer.begin());
    problem_.clear();
    link_->WriteBuffer(static_cast<std::uint32_t>(length));
    if (!problem_.empty()) {
        Close();
        return false;
    }
    return true;
}

void LedLink::Close() {
    if (open_) {
        open_ = false;
        link_->CloseDevice();
    }
}

}  // namespace halozones::qt
