#pragma once
// The platform's modal message box, as the programs' cores use it.

#include <string_view>

namespace halo {

class MessageDialogs {
  public:
    virtual ~MessageDialogs() = default;

    // Shows a modal box with the error icon and a single "OK" button, captioned `caption`,
    // and returns when the user has closed it. Timer and power events may be handled while
    // it is up (the platform runs a nested message loop).
    virtual void ShowError(std::string_view caption, std::string_view text) = 0;
};

}  // namespace halo
