#pragma once
// The error raised while Halovane loads config.txt or converts one of its values.

#include <stdexcept>
#include <string>
#include <string_view>

namespace halo {

// Raised during start-up by the loading of config.txt and by the key lookup. Its message
// carries no final full stop; the error box adds it with AppendFullStop.
class ConfigError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The text the error box shows for an error message: the message with "." appended when
// its last character's code (as an unsigned byte) is greater than that of "."; a message
// that is empty or ends in ".", "-", a space or another low code is shown as it is.
std::string AppendFullStop(std::string_view message);

}  // namespace halo
