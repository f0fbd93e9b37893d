#pragma once
// printf-style formatting of the Linux layer's texts for the user into a std::string. The text
// is cut at 639 characters, far more than any of these texts needs.

#include <cstdio>
#include <string>

namespace halo::linux_layer {

std::string FormatText(const char* format, auto... values) {
    char text[640];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

}  // namespace halo::linux_layer
