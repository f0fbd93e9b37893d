#pragma once
// Ending a Linux program cleanly from outside: SIGTERM (what `kill` and the zone editor's
// restart send), SIGINT and SIGHUP are turned into a call on the Qt event loop, so the program
// ends through its own close path (Halovane: the close sound, the device closed, the window
// closed) instead of being cut off by the signal's default action.

#include <functional>

namespace halo::linux_layer {

// From now on each of the three signals calls `onSignal` from the event loop of the running
// QCoreApplication (which must exist). Installed once per process; a later call replaces the
// function.
void CallOnTerminationSignal(std::function<void()> onSignal);

}  // namespace halo::linux_layer
