#pragma once
// What happens when the connection to the display or compositor a screen source reads breaks
// (the X server or the Wayland compositor ended): one policy for every source, chosen by the
// program. The program sets a handler at start-up, which ends it (the device closed, the exit
// traced, one line on stderr, exit status 1); without a handler (the tests, which outlive their
// servers) the source writes its own report, reads black from then on and the program goes on.
// A source never ends the process itself.

#include <string>

namespace halo::linux_layer {

// Receives the line the program writes on stderr as it ends ("halovane: ..."), without the
// newline. Called at most once per loss, from inside the source's call that noticed it.
using ConnectionLossHandler = void (*)(const std::string& endLine);
void SetConnectionLossHandler(ConnectionLossHandler handler);

// Called by a source that lost its connection: hands `endLine` to the program's handler, or,
// without one, writes `goOnLine` and a newline on stderr and returns.
void ReportConnectionLoss(const std::string& endLine, const std::string& goOnLine);

// The line the program ends with when the connection to the X display `name` is lost ("(none)"
// for an empty name).
std::string X11DisplayLostLine(const std::string& name);

}  // namespace halo::linux_layer
