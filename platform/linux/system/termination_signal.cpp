#include "platform/linux/system/termination_signal.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace halo::linux_layer {

namespace {

// The signal handler may only write to a pipe; the event loop reads the other end.
int signalPipe[2] = {-1, -1};
std::function<void()> handler;
QPointer<QSocketNotifier> notifier;

void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void CallOnTerminationSignal(std::function<void()> onSignal) {
    handler = std::move(onSignal);
    if (signalPipe[0] < 0) {
        if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            return;  // the signals keep their default action
        }
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            sigaction(signal, &action, nullptr);
        }
    }
    if (notifier) {
        return;
    }
    // Owned by the application object: it goes with it, and a later application gets its own.
    notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        if (handler) {
            handler();
        }
    });
}

}  // namespace halo::linux_layer
