/*
 * Stores the program's loss handler in an atomic, so a source's thread that notices a loss sees
 * what start-up stored; a loss goes to that handler, else to stderr.
 */
#include "platform/linux/screen/connection_loss.h"

#include <atomic>
#include <cstdio>

namespace halo::linux_layer {

namespace {

// Set once at start-up, read by whichever thread notices a loss.
std::atomic<ConnectionLossHandler> lossHandler{nullptr};

}  // namespace

void SetConnectionLossHandler(ConnectionLossHandler handler) {
    lossHandler.store(handler);
}

void ReportConnectionLoss(const std::string& endLine, const std::string& goOnLine) {
    // With a handler, only endLine is used and nothing is written here.
    if (const ConnectionLossHandler handler = lossHandler.load()) {
        handler(endLine);
        return;
    }
    std::fprintf(stderr, "%s\n", goOnLine.c_str());
    std::fflush(stderr);
}

std::string X11DisplayLostLine(const std::string& name) {
    return "halovane: the connection to the X display " + (name.empty() ? "(none)" : name) +
           " was lost; ending.";
}

}  // namespace halo::linux_layer
