#pragma once
// What the screen-cast tests share: a private session bus (a dbus-daemon that activates nothing)
// with the mock desktop portal of screencast_portal_mock.py on it, and (from qt_test_support.h)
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

#include "tests/capture/temp_folder.h"
#include "tests/linux/child_process.h"
#include "tests/linux/qt_test_support.h"

namespace halo::testing {

// A private session bus. It starts no service on demand: a real desktop portal installed on the
// machine must not answer in the mock's place.
class MockPortalBus {
  public:
    MockPortalBus() : daemon_(MakeDaemon(config_.Path())) {
        address_ = daemon_.ReadReport(std::chrono::seconds(20));
        if (!address_.empty()) {
            static std::atomic<int> serial{0};
            name_ = QStringLiteral("halo-portal-test-bus-%1").arg(serial++);
            bus_ = std::make_unique<QDBusConnection>(
                QDBusConnection::connectToBus(QString::fromStdString(address_), name_));
        }
    }
    MockPortalBus(const MockPortalBus&) = delete;
    MockPortalBus& operator=(const MockPortalBus&) = delete;
    ~MockPortalBus() {
        portal_.reset();
        bus_.reset();
        if (!name_.isEmpty()) {
            QDBusConnection::disconnectFromBus(name_);
        }
    }

    bool Running() const { return bus_ != nullptr && bus_->isConnected(); }
    const std::string& Address() const { return address_; }

    // Starts the mock portal with the template's parameters (JSON) and waits until it owns
    // its name. `environment` is added to the mock's.
    bool StartPortal(const std::string& parameters,
                     std::vector<std::pair<std::string, std::string>> environment = {}) {
        environment.emplace_back("DBUS_SESSION_BUS_ADDRESS", address_);
        const std::string mock =
            (std::filesystem::path(__FILE__).parent_path() / "screencast_portal_mock.py").string();
        portal_ = std::make_unique<ChildProcess>(ChildProcess::Launch{
            {"/usr/bin/python3", "-m", "dbusmock", "--template", mock, "-p", parameters},
            environment,
            -1});
        return ProcessEventsUntil([this] { return NameHasOwner(); }, std::chrono::seconds(60));
    }
    // Ends the mock portal: it leaves the bus.
    void StopPortal() { portal_.reset(); }

    bool NameHasOwner() const {
        QDBusMessage ask =
            QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", "NameHasOwner");
        ask << QStringLiteral("org.freedesktop.portal.Desktop");
        const QDBusMessage reply = bus_->call(ask, QDBus::Block, 5000);
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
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
    static ChildProcess::Launch MakeDaemon(const std::filesystem::path& folder) {
        const std::filesystem::path config = folder / "session.conf";
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:tmpdir=/tmp</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
        return {
            {"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=102"},
            {},
            102};
    }

    QVariantList Ask(const char* method) const {
        const QDBusMessage reply =
            bus_->call(QDBusMessage::createMethodCall(
                           "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                           "halo.test.PortalMock", QString::fromUtf8(method)),
                       QDBus::Block, 5000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << method << ": " << reply.errorMessage().toStdString();
        return reply.arguments();
    }

    TempFolder config_;
    ChildProcess daemon_;
    std::string address_;
    QString name_;
    std::unique_ptr<QDBusConnection> bus_;
    std::unique_ptr<ChildProcess> portal_;
};

}  // namespace halo::testing
