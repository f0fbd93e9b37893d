// The Wayland connection of WlrScreencopyCapture: connecting, binding the globals, reading what
// the compositor sent without waiting, round trips bounded by a deadline, and the loss of the
// connection.

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/linux/screen/connection_loss.h"
#include "platform/linux/screen/format_text.h"
#include "platform/linux/screen/wlroots/wlr_screencopy_impl.h"

namespace halo::linux_layer {

namespace {

using Impl = WlrScreencopyCapture::Impl;

// Registry events: wl_shm, the outputs, the screencopy manager and xdg-output's manager.
void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    Impl& impl = *static_cast<Impl*>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0 && impl.shm == nullptr) {
        impl.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && impl.choosing) {
        auto output = std::make_unique<Impl::Output>();
        output->owner = &impl;
        output->global = name;
        output->version = std::min(version, kOutputVersion);
        output->proxy = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, output->version));
        wl_output_add_listener(output->proxy, &kOutputListener, output.get());
        impl.outputs.push_back(std::move(output));
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 &&
               impl.manager == nullptr) {
        impl.managerVersion = std::min(version, kScreencopyVersion);
        impl.manager = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_screencopy_manager_v1_interface, impl.managerVersion));
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 &&
               impl.xdgManager == nullptr) {
        impl.xdgManager = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface,
                             std::min(version, kXdgOutputVersion)));
    }
}

void OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    Impl& impl = *static_cast<Impl*>(data);
    if (impl.output != nullptr && name == impl.output->global) {
        impl.outputRemoved = true;  // unplugged: its copies fail from now on
    }
}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnSyncDone(void* data, wl_callback*, std::uint32_t) {
    *static_cast<bool*>(data) = true;
}

const wl_callback_listener kSyncListener = {OnSyncDone};

}  // namespace

void WlrScreencopyCapture::Impl::MarkLost() {
    if (connectionLost) {
        return;
    }
    connectionLost = true;
    const int error = wl_display_get_error(display);
    const char* reason = error != 0 ? std::strerror(error) : "";
    const std::string because = error != 0 ? std::string(": ") + reason : std::string();
    const std::string goOnLine = "Halovane lost the connection to the Wayland compositor \"" +
                                 displayName + "\"" + because + "; the screen is no longer read.";
    if (opened) {
        // The program ends here, as a Wayland program whose compositor went away does; without
        // the program's handler the source goes on, lost, reading black.
        ReportConnectionLoss("halovane: lost the connection to the Wayland compositor \"" +
                                 displayName + "\"" + because + ".",
                             goOnLine);
    } else {
        std::fprintf(stderr, "%s\n", goOnLine.c_str());
    }
    changes.AllDirty();  // black from now on
}

// Dispatches the compositor's events until `done()` holds, the wait limit has passed or the
// connection is lost. Used while opening only; reads only what the socket holds, never blocking
// past the deadline.
WlrScreencopyCapture::Impl::Wait WlrScreencopyCapture::Impl::WaitFor(
    const std::function<bool()>& done) {
    using Clock = std::chrono::steady_clock;
    if (connectionLost) {
        return Wait::Lost;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitLimitMs);
    const int fd = wl_display_get_fd(display);
    for (;;) {
        if (wl_display_dispatch_pending(display) < 0) {
            MarkLost();
            return Wait::Lost;
        }
        if (done()) {
            return Wait::Done;
        }
        if (wl_display_prepare_read(display) != 0) {
            continue;  // events came in meanwhile: dispatch them first
        }
        bool writing = false;
        if (wl_display_flush(display) < 0) {
            if (errno != EAGAIN) {
                wl_display_cancel_read(display);
                MarkLost();
                return Wait::Lost;
            }
            writing = true;  // the socket is full: wait until it takes more too
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            wl_display_cancel_read(display);
            return Wait::TimedOut;
        }
        pollfd poller{fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
        const int ready = poll(&poller, 1, static_cast<int>(left));
        if (ready <= 0) {
            wl_display_cancel_read(display);
            if (ready < 0 && errno != EINTR) {
                MarkLost();
                return Wait::Lost;
            }
            continue;  // the deadline is checked above
        }
        if ((poller.revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            if (wl_display_read_events(display) < 0) {
                MarkLost();
                return Wait::Lost;
            }
        } else {
            wl_display_cancel_read(display);
        }
    }
}

// wl_display_roundtrip with a deadline: a compositor that stopped answering cannot hang us.
WlrScreencopyCapture::Impl::Wait WlrScreencopyCapture::Impl::BoundedRoundTrip() {
    bool answered = false;
    wl_callback* callback = wl_display_sync(display);
    wl_callback_add_listener(callback, &kSyncListener, &answered);
    const Wait result = WaitFor([&] { return answered; });
    wl_callback_destroy(callback);  // a late answer goes to a destroyed proxy and is dropped
    return result;
}

void WlrScreencopyCapture::Impl::ReadWithoutWaiting() {
    if (connectionLost) {
        return;
    }
    if (wl_display_dispatch_pending(display) < 0) {
        MarkLost();
        return;
    }
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) {
            MarkLost();
            return;
        }
    }
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        MarkLost();
        return;
    }
    pollfd poller{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&poller, 1, 0) > 0 && (poller.revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        if (wl_display_read_events(display) < 0) {
            MarkLost();
            return;
        }
    } else {
        wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0) {
        MarkLost();
    }
}

void WlrScreencopyCapture::Impl::Connect(const WlrScreencopyOptions& options) {
    const char* name = options.displayName;
    if (name == nullptr) {
        name = std::getenv("WAYLAND_DISPLAY");
    }
    displayName = name != nullptr && name[0] != '\0' ? name : "wayland-0";
    waitLimitMs = std::max(options.openWaitLimitMs, 1);
    display = wl_display_connect(options.displayName);
    if (display == nullptr) {
        const std::string text = FormatText(
            "Cannot connect to the Wayland compositor \"%s\" to read the screen from. Start "
            "Halovane from within the graphical session (WAYLAND_DISPLAY and XDG_RUNTIME_DIR "
            "name the compositor's socket).",
            displayName.c_str());
        displayName.clear();
        throw std::runtime_error(text);
    }
}

bool WlrScreencopyCapture::Impl::LearnGlobalsAndOutputs() {
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, this);
    // The globals; then what the outputs tell of themselves.
    const bool answered = BoundedRoundTrip() == Wait::Done;
    if (answered && xdgManager != nullptr) {
        for (auto& entry : outputs) {
            entry->xdg = zxdg_output_manager_v1_get_xdg_output(xdgManager, entry->proxy);
            zxdg_output_v1_add_listener(entry->xdg, &kXdgOutputListener, entry.get());
        }
    }
    return answered && BoundedRoundTrip() == Wait::Done;
}

}  // namespace halo::linux_layer
