// The X error trap of X11Capture's displays. Xlib's error and I/O error handlers are
// process-wide: ours count the errors of the displays registered here, so that an X error never
// ends the program, report a lost connection (connection_loss.h) instead of letting Xlib exit,
// and pass every other display's errors on to the handler that was installed before.

#include <array>
#include <string>

#include "platform/linux/screen/connection_loss.h"
#include "platform/linux/screen/x11/x11_capture_impl.h"

namespace halo::linux_layer {

namespace {

struct Registration {
    Display* display = nullptr;
    X11Capture::Impl* impl = nullptr;
};

std::array<Registration, 8> registrations;
bool handlersInstalled = false;
XErrorHandler previousErrorHandler = nullptr;
XIOErrorHandler previousIOErrorHandler = nullptr;

X11Capture::Impl* FindRegistration(Display* display) {
    for (const Registration& entry : registrations) {
        if (entry.display != nullptr && entry.display == display) {
            return entry.impl;
        }
    }
    return nullptr;
}

int OnXError(Display* display, XErrorEvent* event) {
    if (X11Capture::Impl* impl = FindRegistration(display)) {
        ++impl->errorCount;
        return 0;
    }
    return previousErrorHandler != nullptr ? previousErrorHandler(display, event) : 0;
}

int OnXIOError(Display* display) {
    if (X11Capture::Impl* impl = FindRegistration(display)) {
        ReportLostConnection(*impl);
        return 0;  // the exit handler below keeps the process alive
    }
    return previousIOErrorHandler != nullptr ? previousIOErrorHandler(display) : 0;
}

// Called by Xlib after the I/O error handler in place of exit(): the program goes on without
// the display.
void OnXIOErrorExit(Display*, void* userData) {
    ReportLostConnection(*static_cast<X11Capture::Impl*>(userData));
}

}  // namespace

void ReportLostConnection(X11Capture::Impl& impl) {
    if (!impl.connectionLost) {
        impl.connectionLost = true;
        ReportConnectionLoss(X11DisplayLostLine(impl.displayName),
                             "Halovane lost the connection to the X display \"" + impl.displayName +
                                 "\"; the screen is no longer read and the lights show black.");
    }
}

bool RegisterDisplay(Display* display, X11Capture::Impl* impl) {
    if (!handlersInstalled) {
        previousErrorHandler = XSetErrorHandler(OnXError);
        previousIOErrorHandler = XSetIOErrorHandler(OnXIOError);
        handlersInstalled = true;
    }
    for (Registration& entry : registrations) {
        if (entry.display == nullptr) {
            entry = {display, impl};
            XSetIOErrorExitHandler(display, OnXIOErrorExit, impl);
            return true;
        }
    }
    return false;
}

void UnregisterDisplay(const X11Capture::Impl* impl) {
    for (Registration& entry : registrations) {
        if (entry.impl == impl) {
            entry = {};
        }
    }
}

}  // namespace halo::linux_layer
