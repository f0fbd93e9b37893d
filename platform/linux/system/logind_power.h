#pragma once
// Suspend and resume of the machine as the login manager (systemd-logind, on the system D-Bus)
// announces them: PrepareForSleep(true) before the machine sleeps, PrepareForSleep(false) after
// it woke. A "delay" inhibitor lock makes the login manager wait (a few seconds at most) until the
// program has handled the suspend.
//
// Signals arrive through the Qt event loop of the thread that called Start: a QCoreApplication
// (or QApplication) must exist and run its loop. No Qt header is included here.

#include <functional>
#include <memory>
#include <string>

namespace halo::linux_layer {

class LogindListener;

class LogindPower {
  public:
    LogindPower();
    ~LogindPower();  // Stop()
    LogindPower(const LogindPower&) = delete;
    LogindPower& operator=(const LogindPower&) = delete;

    // Run on PrepareForSleep(true), while the lock still holds the suspend back; the lock is
    // released once it has returned. The callbacks run inside the Qt event loop and must not
    // throw.
    void SetSuspendCallback(std::function<void()> callback);
    // Run on PrepareForSleep(false), after the lock has been taken again.
    void SetResumeCallback(std::function<void()> callback);

    // Connects to the system bus (DBUS_SYSTEM_BUS_ADDRESS when set), or to the bus at
    // `busAddress` when it is not empty, listens for PrepareForSleep and takes the lock. False,
    // quietly, when there is no such bus or no login manager on it: the program then runs
    // without power handling. Starting again stops first.
    bool Start(const std::string& busAddress = {});
    // Stops listening, releases the lock and disconnects. Harmless when not started.
    void Stop();

    bool Running() const;
    // Whether the delay lock is held right now.
    bool HoldsInhibitor() const;

  private:
    std::unique_ptr<LogindListener> listener_;
};

}  // namespace halo::linux_layer
