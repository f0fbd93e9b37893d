#pragma once
// The message dialog of the Windows programs.

#include "common/message_dialogs.h"

namespace halo::win32 {

class Win32Dialogs : public MessageDialogs {
  public:
    // Modal, centred on the screen, error icon, one OK button. The text is shown as the
    // program's 8-bit text (the system's ANSI code page), as settings values are read.
    void ShowError(std::string_view caption, std::string_view text) override;
};

}  // namespace halo::win32
