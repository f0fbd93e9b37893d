#pragma once
// A MessageDialogs that records every box instead of showing it.

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_dialogs.h"

namespace halo {

struct DialogRecord {
    std::string caption;
    std::string text;

    bool operator==(const DialogRecord&) const = default;

    friend void PrintTo(const DialogRecord& record, std::ostream* out) {
        *out << "{caption \"" << record.caption << "\", text \"" << record.text << "\"}";
    }
};

class FakeDialogs : public MessageDialogs {
  public:
    void ShowError(std::string_view caption, std::string_view text) override {
        shown.push_back({std::string(caption), std::string(text)});
        if (onShow) {
            onShow(shown.back());
        }
    }

    // Every box, oldest first.
    std::vector<DialogRecord> shown;
    // Runs while a box is "up", e.g. to deliver events a nested message loop would deliver.
    std::function<void(const DialogRecord&)> onShow;
};

}  // namespace halo
