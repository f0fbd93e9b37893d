/*
 * Makes the error-box text by adding a full stop when the message's last byte sorts above '.'.
 */
#include "halovane/config_error.h"

namespace halo {

std::string AppendFullStop(std::string_view message) {
    std::string text(message);
    if (!text.empty() &&
        static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
        text += '.';
    }
    return text;
}

}  // namespace halo
