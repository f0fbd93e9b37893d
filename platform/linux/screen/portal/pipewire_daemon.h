#pragma once
// Whether the user's PipeWire daemon is up and ready for screen casts: it accepts a connection
// and offers the factory that makes stream nodes ("client-node"), which a compositor needs to
// start a cast. Asked before a screen cast is asked for again after the daemon restarted: asked
// too early, the desktop fails to restore the cast and asks the user in a dialog instead.
//
// No PipeWire header is included here.
#ifndef HALO_PORTAL_SOURCE_PRIVATE
#error "pipewire_daemon.h is private to the portal source (platform/linux/screen/portal)"
#endif

#include <chrono>

namespace halo::linux_layer {

// Connects to the daemon ($PIPEWIRE_REMOTE, or pipewire-0 in $XDG_RUNTIME_DIR) and waits at most
// `timeout` for its list of objects. Blocks the calling thread meanwhile; allocates.
bool PipeWireDaemonReady(std::chrono::milliseconds timeout);

}  // namespace halo::linux_layer
