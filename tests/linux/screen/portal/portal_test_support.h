#pragma once
// What the screen-cast tests share: a private session bus (tests/support/private_bus.h) with the
// mock desktop portal of screencast_portal_mock.py on it, and (from qt_test_support.h)
// the Qt application object and an event loop run until a condition holds.

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/private_bus.h"
#include "tests/support/qt_test_support.h"

namespace halo::testing {

// The private bus with the mock portal on it.
class MockPortalBus : public PrivateBus {
  public:
    MockPortalBus() = default;
    ~MockPortalBus() { portal_.reset(); }

    // Starts the mock portal with the template's parameters (JSON) and waits until it owns
    // its name. `environment` is added to the mock's.
    bool StartPortal(const std::string& parameters,
                     std::vector<std::pair<std::string, std::string>> environment = {}) {
        environment.emplace_back("DBUS_SESSION_BUS_ADDRESS", Address());
        const std::string mock = (std::filesystem::path(HALO_SOURCE_DIR) /
                                  "tests/linux/screen/portal/screencast_portal_mock.py")
                                     .string();
        portal_ = std::make_unique<ChildProcess>(ChildProcess::Launch{
            {"/usr/bin/python3", "-m", "dbusmock", "--template", mock, "-p", parameters},
            environment,
            -1});
        return ProcessEventsUntil([this] { return NameHasOwner(); }, std::chrono::seconds(60));
    }
    // Ends the mock portal: it leaves the bus.
    void StopPortal() { portal_.reset(); }

    bool NameHasOwner() const {
        return PrivateBus::NameHasOwner(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    // The portal's methods called so far, in order.
    QStringList Calls() const { return Ask("Calls").value(0).toStringList(); }
    // The options of the last SelectSources.
    QVariantMap SelectOptions() const {
        return qdbus_cast<QVariantMap>(Ask("SelectOptions").value(0));
    }
    // How often a session's Close was called.
    uint SessionCloses() const { return Ask("SessionCloses").value(0).toUInt(); }
    // The portal closes the session (its Closed signal).
    void CloseSession() const { Ask("CloseSession"); }

  private:
    QVariantList Ask(const char* method) const {
        const QDBusMessage reply =
            Bus().call(QDBusMessage::createMethodCall(
                           "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                           "halo.test.PortalMock", QString::fromUtf8(method)),
                       QDBus::Block, 5000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << method << ": " << reply.errorMessage().toStdString();
        return reply.arguments();
    }

    std::unique_ptr<ChildProcess> portal_;
};

}  // namespace halo::testing
