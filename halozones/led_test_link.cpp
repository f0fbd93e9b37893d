#include "halozones/led_test_link.h"

#include <algorithm>

#include "halovane/program_names.h"

namespace halozones {

LedTestLink::LedTestLink(DriverChoice chooseDriver) : chooseDriver_(std::move(chooseDriver)) {}

LedTestLink::~LedTestLink() {
    Close();
}

void LedTestLink::ShowError(std::string_view, std::string_view text) {
    // The first report of an attempt is its cause; later ones follow from it.
    if (!problem_.empty()) {
        return;
    }
    problem_.assign(text);
    std::replace_if(
        problem_.begin(), problem_.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
}

bool LedTestLink::Open() {
    if (open_) {
        return true;
    }
    problem_.clear();
    if (!link_) {
        // Chosen once, as Halovane chooses it at its start.
        halo::MessageDialogs& reports = *this;
        driver_ = std::make_unique<halo::D2xxApi>(chooseDriver_(reports));
        link_ = std::make_unique<halo::DeviceLink>(*driver_, reports);
    }
    link_->SetHalovanePortParams();
    if (link_->OpenAtStartup(halovane::kControllerDescription) != halo::kFtOk) {
        return false;  // the driver's report, if it made one, is the problem line
    }
    open_ = true;
    return true;
}

bool LedTestLink::Send(std::span<const std::uint8_t> frame) {
    if (!open_) {
        return false;
    }
    const std::size_t count = std::min(frame.size(), link_->FrameBuffer.size());
    std::copy_n(frame.begin(), count, link_->FrameBuffer.begin());
    problem_.clear();
    link_->WriteBuffer(static_cast<std::uint32_t>(count));
    if (!problem_.empty()) {
        const std::string failed = problem_;
        Close();
        problem_ = failed;
        return false;
    }
    return true;
}

void LedTestLink::Close() {
    if (open_) {
        open_ = false;
        link_->CloseDevice();
    }
}

}  // namespace halozones
