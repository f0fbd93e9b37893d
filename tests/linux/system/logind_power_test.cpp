// LogindPower against python3-dbusmock's logind template on a private bus: the mock answers
// Inhibit with a pipe whose closing it notices, lists the held locks in ListInhibitors, and
// sends PrepareForSleep when asked to through its EmitSignal method.

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>
#include <QVariant>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/system/logind_power.h"
#include "tests/support/child_process.h"
#include "tests/support/private_bus.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace {

using halo::linux_layer::LogindPower;
using halo::testing::ChildProcess;
using halo::testing::EnsureQtApplication;
using halo::testing::PrivateBus;
using halo::testing::ProcessEventsUntil;
using halo::testing::ScopedEnvironment;

// One entry of the ListInhibitors reply, keeping its four strings; the user and process ids are
// read but not kept.
struct Inhibitor {
    QString what, who, why, mode;
};

// A private bus with, on request, the mock login manager on it.
class LogindBus : public PrivateBus {
  public:
    LogindBus() = default;
    // Drops the mock explicitly in the body, so it goes before the PrivateBus base, and with it
    // the bus, is torn down.
    ~LogindBus() { mock_.reset(); }

    // Starts the mock login manager and waits until it owns its name.
    bool StartLoginManager() {
        // With --system the mock joins the system bus, which DBUS_SYSTEM_BUS_ADDRESS points at
        // this private bus.
        mock_ = std::make_unique<ChildProcess>(ChildProcess::Launch{
            {"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"},
            {{"DBUS_SYSTEM_BUS_ADDRESS", Address()}},
            -1});
        // Gives false if nothing owns org.freedesktop.login1 within 60 seconds, the slack left for
        // Python to start the mock.
        return ProcessEventsUntil([this] { return NameHasOwner("org.freedesktop.login1"); },
                                  std::chrono::seconds(60));
    }

    void EmitPrepareForSleep(bool start) const {
        QDBusMessage request =
            QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                           "org.freedesktop.DBus.Mock", "EmitSignal");
        // EmitSignal takes the interface, the signal name, its signature and its arguments as a
        // list; here "b" is one bool, true for the sleep starting and false for the machine
        // waking.
        request << QString("org.freedesktop.login1.Manager") << QString("PrepareForSleep")
                << QString("b") << QVariant::fromValue(QVariantList{QVariant(start)});
        // Blocks for up to 5000 ms; the ASSERT only leaves this method on failure, so the calling
        // test carries on.
        const QDBusMessage reply = Bus().call(request, QDBus::Block, 5000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // A failed call and a reply with no arguments both give an empty list, the same as no locks
    // held.
    std::vector<Inhibitor> ListInhibitors() const {
        const QDBusMessage reply = Bus().call(
            QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                           "org.freedesktop.login1.Manager", "ListInhibitors"),
            QDBus::Block, 5000);
        std::vector<Inhibitor> list;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return list;
        }
        // The reply is an array of (ssssuu) structures; all six fields must be read so that the
        // next structure starts at the right place.
        const auto argument = reply.arguments().at(0).value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            Inhibitor entry;
            uint uid = 0;
            uint pid = 0;
            argument.beginStructure();
            argument >> entry.what >> entry.who >> entry.why >> entry.mode >> uid >> pid;
            argument.endStructure();
            list.push_back(entry);
        }
        argument.endArray();
        return list;
    }

    // Whether the mock lists our lock, waiting (bounded) for it to notice a change.
    bool ShowsOurLock(bool expected) const {
        // Lists the locks again on every try, because the mock sees a closed pipe only some time
        // after the close; comparing with expected lets one helper wait for the lock to appear or
        // to go.
        return ProcessEventsUntil([&] {
            bool shown = false;
            for (const Inhibitor& entry : ListInhibitors()) {
                // Counts only a "delay" sleep lock with exactly this who and why; locks of any
                // other kind are ignored.
                shown = shown || (entry.what == "sleep" && entry.who == "Halovane" &&
                                  entry.why == "Stop the LED frames before the machine sleeps" &&
                                  entry.mode == "delay");
            }
            return shown == expected;
        });
    }

  private:
    std::unique_ptr<ChildProcess> mock_;
};

class LogindPowerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureQtApplication();
        bus_ = std::make_unique<LogindBus>();
        ASSERT_TRUE(bus_->Running()) << "dbus-daemon did not start";
        // Each callback records whether the lock was still held when it ran; the test uses this to
        // check that the lock is released only after the suspend callback and taken again before
        // the resume callback.
        power_.SetSuspendCallback([this] {
            ++suspends_;
            lockHeldDuringSuspend_ = power_.HoldsInhibitor();
        });
        power_.SetResumeCallback([this] {
            ++resumes_;
            lockHeldDuringResume_ = power_.HoldsInhibitor();
        });
    }

    std::unique_ptr<LogindBus> bus_;  // made once the application exists
    LogindPower power_;
    int suspends_ = 0;
    int resumes_ = 0;
    bool lockHeldDuringSuspend_ = false;
    bool lockHeldDuringResume_ = false;
};

// Two cycles show that the lock, once taken again, can be released by a second suspend.
TEST_F(LogindPowerTest, SuspendAndResumeRunTheCallbacksAndMoveTheLock) {
    ASSERT_TRUE(bus_->StartLoginManager());
    ASSERT_TRUE(power_.Start(bus_->Address()));
    EXPECT_TRUE(power_.Running());
    EXPECT_TRUE(power_.HoldsInhibitor());
    EXPECT_TRUE(bus_->ShowsOurLock(true));

    for (int cycle = 1; cycle <= 2; ++cycle) {
        bus_->EmitPrepareForSleep(true);
        ASSERT_TRUE(ProcessEventsUntil([&] { return suspends_ == cycle; }));
        EXPECT_EQ(resumes_, cycle - 1);
        EXPECT_TRUE(lockHeldDuringSuspend_) << "the lock went before the callback ran";
        EXPECT_FALSE(power_.HoldsInhibitor());
        // A delay lock holds the sleep back until it is released, so the lock going from the list
        // is what lets the suspend go on.
        EXPECT_TRUE(bus_->ShowsOurLock(false)) << "the suspend is still held back";

        bus_->EmitPrepareForSleep(false);
        ASSERT_TRUE(ProcessEventsUntil([&] { return resumes_ == cycle; }));
        EXPECT_EQ(suspends_, cycle);
        EXPECT_TRUE(lockHeldDuringResume_) << "the lock was not taken again first";
        EXPECT_TRUE(power_.HoldsInhibitor());
        EXPECT_TRUE(bus_->ShowsOurLock(true));
    }
}

// After Stop, signals that are still sent must reach neither callback.
TEST_F(LogindPowerTest, StopReleasesTheLockAndEndsTheCallbacks) {
    ASSERT_TRUE(bus_->StartLoginManager());
    ASSERT_TRUE(power_.Start(bus_->Address()));
    EXPECT_TRUE(bus_->ShowsOurLock(true));
    power_.Stop();
    EXPECT_FALSE(power_.Running());
    EXPECT_FALSE(power_.HoldsInhibitor());
    EXPECT_TRUE(bus_->ShowsOurLock(false));

    bus_->EmitPrepareForSleep(true);
    bus_->EmitPrepareForSleep(false);
    // The mock answered both calls after sending the signals; give them time to arrive.
    ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(suspends_, 0);
    EXPECT_EQ(resumes_, 0);
}

// Start with no address has to find the bus from DBUS_SYSTEM_BUS_ADDRESS, which is set only while
// system lives.
TEST_F(LogindPowerTest, FindsTheSystemBusThroughTheEnvironment) {
    ASSERT_TRUE(bus_->StartLoginManager());
    ScopedEnvironment system("DBUS_SYSTEM_BUS_ADDRESS", bus_->Address());
    ASSERT_TRUE(power_.Start());
    EXPECT_TRUE(bus_->ShowsOurLock(true));
    bus_->EmitPrepareForSleep(true);
    EXPECT_TRUE(ProcessEventsUntil([&] { return suspends_ == 1; }));
}

// The mock is never started, so no one owns the login manager's name on this bus.
TEST_F(LogindPowerTest, ABusWithoutLoginManagerGivesFalse) {
    EXPECT_FALSE(power_.Start(bus_->Address()));
    EXPECT_FALSE(power_.Running());
    EXPECT_FALSE(power_.HoldsInhibitor());
}

TEST(LogindPowerWithoutBus, StartGivesFalseQuietly) {
    EnsureQtApplication();
    halo::testing::TempFolder folder;
    // A socket path inside the temporary folder that is never created, so connecting to it fails.
    const std::string nowhere = "unix:path=" + (folder.Path() / "no-bus").string();
    LogindPower power;
    // Captures standard error around both Start calls, so the test can check that neither failure
    // prints anything.
    halo::testing::StderrCapture errors(folder.Path() / "stderr.txt");
    const bool byAddress = power.Start(nowhere);
    // Starts as true so that a false result can only come from Start.
    bool byEnvironment = true;
    {
        ScopedEnvironment system("DBUS_SYSTEM_BUS_ADDRESS", nowhere);
        byEnvironment = power.Start();
    }
    const std::string written = errors.Text();
    EXPECT_FALSE(byAddress);
    EXPECT_FALSE(byEnvironment);
    EXPECT_FALSE(power.Running());
    EXPECT_EQ(written, "");
}

}  // namespace
