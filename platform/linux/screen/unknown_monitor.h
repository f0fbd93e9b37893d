#pragma once
// The start-up error of a source asked for a monitor it does not have (--monitor NAME with a
// name that no monitor of the session carries). Any source throws it from Open; its what() is
// the text of the user's box, which lists the names there are.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace halo::linux_layer {

// "There is no monitor named "X". Monitors: DP-1, HDMI-A-1." When the session names none of its
// monitors, the second sentence says so instead.
std::string UnknownMonitorText(std::string_view wanted, const std::vector<std::string>& names);

class UnknownMonitor : public std::runtime_error {
  public:
    UnknownMonitor(std::string wanted, std::vector<std::string> names);

    const std::string& Wanted() const { return wanted_; }
    const std::vector<std::string>& Names() const { return names_; }

  private:
    std::string wanted_;
    std::vector<std::string> names_;
};

}  // namespace halo::linux_layer
