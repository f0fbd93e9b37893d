/*
 * Wraps a DeviceLink so the zone editor can open the LED controller, write frames to it and close
 * it again, with driver failures kept as text rather than shown. The class is its own
 * MessageDialogs, so the link reports through ShowError, which keeps only the first text in
 * problem_. Open clears problem_ before opening. Send clears it before each write and checks it
 * afterwards.
 */
#include "platform/win32/halozones/led_test_link.h"

#include <algorithm>

#include "halovane/halovane_app.h"
#include "link/driver_library.h"

namespace halozones::win32 {

LedTestLink::~LedTestLink() {
    Close();
}

void LedTestLink::ShowError(std::string_view, std::string_view text) {
    // The first failure explains the rest; line breaks become spaces.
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
        halo::MessageDialogs& lines = *this;
        // The link is built once and then kept, with this object given as its reporter both to the
        // driver library load and to the link itself.
        link_.emplace(halo::LoadDriverLibrary(lines), lines);
    }
    link_->SetHalovanePortParams();
    if (link_->OpenAtStartup(halovane::kControllerDescription) != halo::kFtOk) {
        return false;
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
        // The write's text is copied before Close, so the line shown afterwards is always the
        // write's own.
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

}  // namespace halozones::win32
