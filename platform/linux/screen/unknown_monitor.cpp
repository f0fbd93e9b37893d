/*
 * Builds the user's message for a monitor name that matches none of the display's monitors, and
 * the exception that carries that message with the wanted name and the names there are.
 */
#include "platform/linux/screen/unknown_monitor.h"

#include <utility>

namespace halo::linux_layer {

std::string UnknownMonitorText(std::string_view wanted, const std::vector<std::string>& names) {
    std::string text = "There is no monitor named \"";
    text += wanted;
    text += "\".";
    if (names.empty()) {
        return text + " This display names none of its monitors.";
    }
    text += " Monitors: ";
    // With wanted "X" and names {"A", "B"}, the message reads: There is no monitor named "X".
    // Monitors: A, B.
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += i == 0 ? "" : ", ";
        text += names[i];
    }
    return text + ".";
}

// The base class is built from `wanted` and `names` before they are moved into the members.
UnknownMonitor::UnknownMonitor(std::string wanted, std::vector<std::string> names)
    : std::runtime_error(UnknownMonitorText(wanted, names)),
      wanted_(std::move(wanted)),
      names_(std::move(names)) {}

}  // namespace halo::linux_layer
