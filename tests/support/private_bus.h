/*
 * Writes a bus configuration into a temporary folder and starts dbus-daemon on it in the
 * foreground. It then reads the address the daemon prints on descriptor 102 and opens a Qt
 * connection to that address, under a name unique within the process. Running stays false when no
 * address came within twenty seconds or the connection failed. Bus must be used only while Running
 * is true, since bus_ stays null without an address.
 */
#pragma once
// A private D-Bus daemon of the test's own, which starts no service on demand (a real service
// installed on the machine must not answer in a mock's place), and a connection to it. Tests put
// their python3-dbusmock mocks on it. The Qt application object must exist.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace halo::testing {

class PrivateBus {
  public:
    // config_ is declared before daemon_, so it is constructed first and its Path is ready when
    // MakeDaemon writes the configuration there.
    PrivateBus() : daemon_(MakeDaemon(config_.Path())) {
        address_ = daemon_.ReadReport(std::chrono::seconds(20));
        if (!address_.empty()) {
            // Qt keeps named connections process-wide, so the counter gives each bus its own name
            // and two live buses never share one connection.
            static std::atomic<int> serial{0};
            name_ = QStringLiteral("halo-test-bus-%1").arg(serial++);
            bus_ = std::make_unique<QDBusConnection>(
                QDBusConnection::connectToBus(QString::fromStdString(address_), name_));
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    // The held connection object is dropped before its name is disconnected, and all of this
    // happens before daemon_ stops.
    ~PrivateBus() {
        bus_.reset();
        if (!name_.isEmpty()) {
            QDBusConnection::disconnectFromBus(name_);
        }
    }

    bool Running() const { return bus_ != nullptr && bus_->isConnected(); }
    const std::string& Address() const { return address_; }
    QDBusConnection& Bus() const { return *bus_; }

    bool NameHasOwner(const QString& name) const {
        QDBusMessage ask =
            QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", "NameHasOwner");
        ask << name;
        // Waits up to five seconds; an error reply or a timeout reads as no owner.
        const QDBusMessage reply = bus_->call(ask, QDBus::Block, 5000);
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }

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
        // Descriptor 102 is both the --print-address target and reportFd, so the constructor's
        // ReadReport returns the daemon's address line.
        return {
            {"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=102"},
            {},
            102};
    }

    TempFolder config_;
    ChildProcess daemon_;
    std::string address_;
    QString name_;
    std::unique_ptr<QDBusConnection> bus_;
};

}  // namespace halo::testing
