#include "platform/linux/screen/format_text.h"

#include <cstdarg>
#include <cstdio>

namespace halo::linux_layer {

// Formats through vsnprintf into a fixed stack buffer and returns a copy; longer output is cut,
// never overrun.
std::string FormatText(const char* format, ...) {
    char text[640];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

}  // namespace halo::linux_layer
