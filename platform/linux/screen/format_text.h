#pragma once
// printf-style formatting of the Linux layer's texts for the user into a std::string. The text
// is cut at 639 characters, far more than any of these texts needs.

#include <string>

namespace halo::linux_layer {

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace halo::linux_layer
