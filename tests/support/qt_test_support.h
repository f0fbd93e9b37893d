#pragma once
// What the Linux layer's tests of D-Bus services share: one Qt application object for the test
// program (made on first use, deleted after the last test) and an event loop run until a
// condition holds.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <thread>

namespace halo::testing {

// The application object made by EnsureQtApplication, deleted after the last test.
class QtApplicationEnvironment : public ::testing::Environment {
  public:
    static void Ensure() {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "halo_linux_tests";
            static char* argv[] = {name, nullptr};
            app_ = new QCoreApplication(argc, argv);
        }
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

  private:
    static inline QCoreApplication* app_ = nullptr;
};

inline ::testing::Environment* const qtApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

inline void EnsureQtApplication() {
    QtApplicationEnvironment::Ensure();
}

// Runs the event loop until `done` holds, at most `limit`; whether it holds.
inline bool ProcessEventsUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace halo::testing
