#pragma once
// The programs' error box on Qt: modal, centred on the screen, on top of other windows, with the
// critical icon and a single "OK" button.

#include <string_view>

#include "common/message_dialogs.h"

namespace halo::qt {

class QtDialogs : public MessageDialogs {
  public:
    // Shows the box and returns when the user has closed it. Its nested event loop keeps
    // delivering timer and D-Bus events, as a Windows message box keeps dispatching messages.
    // Texts are UTF-8 and shown as plain text, each up to its first NUL as on Windows, in the
    // user's language (shown_text.h).
    void ShowError(std::string_view caption, std::string_view text) override;
};

}  // namespace halo::qt
