/*
 * LogindListener does the work and LogindPower only forwards to it. Start opens a bus connection
 * of its own, checks that the login manager owns its name, subscribes to PrepareForSleep and takes
 * a delay inhibitor. Each PrepareForSleep(true) runs the suspend callback and then drops the lock;
 * each PrepareForSleep(false) retakes the lock before the resume callback. The lock is a
 * duplicated file descriptor in inhibitor_, and closing it releases it. Stop releases the lock,
 * unsubscribes and disconnects, and the destructor calls it.
 */
#include "platform/linux/system/logind_power.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <cstdlib>
#include <utility>

namespace halo::linux_layer {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

// Longest wait for an answer of the bus or of the login manager.
constexpr int kCallTimeoutMs = 2000;

}  // namespace

// Receives PrepareForSleep on a bus connection of its own and holds the delay lock.
class LogindListener : public QObject {
    Q_OBJECT

  public:
    ~LogindListener() override { Stop(); }

    bool Start(const std::string& busAddress);
    void Stop();
    bool Running() const { return running_; }
    bool HoldsInhibitor() const { return inhibitor_ >= 0; }

    std::function<void()> onSuspend;
    std::function<void()> onResume;

  public Q_SLOTS:
    void PrepareForSleep(bool start);

  private:
    QDBusConnection Connection() const { return QDBusConnection(connectionName_); }
    bool LoginManagerPresent() const;
    void TakeInhibitor();
    void ReleaseInhibitor();

    QString connectionName_;
    bool running_ = false;
    int inhibitor_ = -1;
};

// Stopping first means a second Start never keeps the earlier lock or connection.
bool LogindListener::Start(const std::string& busAddress) {
    Stop();
    std::string address = busAddress;
    if (address.empty()) {
        if (const char* fromEnvironment = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
            address = fromEnvironment;
        }
    }
    // The name is made from this object's address in hex, so each listener gets its own named
    // connection, which Connection() finds again by name.
    connectionName_ =
        QStringLiteral("halo-logind-power-%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
    const QDBusConnection connection =
        address.empty()
            ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, connectionName_)
            : QDBusConnection::connectToBus(QString::fromStdString(address), connectionName_);
    // On any failure the named connection is dropped and the name cleared, so a later Stop has
    // nothing left to undo.
    if (!connection.isConnected() || !LoginManagerPresent() ||
        !Connection().connect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                              SLOT(PrepareForSleep(bool)))) {
        QDBusConnection::disconnectFromBus(connectionName_);
        connectionName_.clear();
        return false;
    }
    // A refused or failed inhibitor does not fail Start; HoldsInhibitor then reports false.
    running_ = true;
    TakeInhibitor();
    return true;
}

void LogindListener::Stop() {
    // The lock goes first, so the login manager is not kept waiting while the connection is taken
    // down.
    ReleaseInhibitor();
    if (running_) {
        Connection().disconnect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                                SLOT(PrepareForSleep(bool)));
        running_ = false;
    }
    if (!connectionName_.isEmpty()) {
        QDBusConnection::disconnectFromBus(connectionName_);
        connectionName_.clear();
    }
}

bool LogindListener::LoginManagerPresent() const {
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << kService;
    // An error, a timeout after kCallTimeoutMs or a reply of any other shape all count as no login
    // manager.
    const QDBusMessage reply = Connection().call(ask, QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 &&
           reply.arguments().at(0).toBool();
}

void LogindListener::TakeInhibitor() {
    // Taking the lock is a no-op while one is held, so a repeated resume signal never stacks a
    // second lock.
    if (inhibitor_ >= 0) {
        return;
    }
    QDBusMessage inhibit =
        QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("Inhibit"));
    // The four arguments are what is inhibited, who holds it, why, and the mode; "delay" only
    // postpones the sleep.
    inhibit << QStringLiteral("sleep") << QStringLiteral("Halovane")
            << QStringLiteral("Stop the LED frames before the machine sleeps")
            << QStringLiteral("delay");
    const QDBusMessage reply = Connection().call(inhibit, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        return;  // refused (policy) or no answer: suspend then simply does not wait for us
    }
    const auto lock = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().at(0));
    if (lock.isValid()) {
        // Our own copy; the message's copies close with it.
        inhibitor_ = fcntl(lock.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    }
}

void LogindListener::ReleaseInhibitor() {
    if (inhibitor_ >= 0) {
        close(inhibitor_);
        inhibitor_ = -1;
    }
}

void LogindListener::PrepareForSleep(bool start) {
    if (start) {
        if (onSuspend) {
            onSuspend();
        }
        ReleaseInhibitor();  // the login manager may go on with the suspend
    } else {
        TakeInhibitor();  // before the callback, which may wait in a message box
        if (onResume) {
            onResume();
        }
    }
}

// The listener is made here and lives as long as this object, so every forwarding call below may
// dereference it.
LogindPower::LogindPower() : listener_(std::make_unique<LogindListener>()) {}

// Defined here, where LogindListener is complete; the listener's destructor calls Stop.
LogindPower::~LogindPower() = default;

void LogindPower::SetSuspendCallback(std::function<void()> callback) {
    listener_->onSuspend = std::move(callback);
}

void LogindPower::SetResumeCallback(std::function<void()> callback) {
    listener_->onResume = std::move(callback);
}

bool LogindPower::Start(const std::string& busAddress) {
    return listener_->Start(busAddress);
}

void LogindPower::Stop() {
    listener_->Stop();
}

bool LogindPower::Running() const {
    return listener_->Running();
}

bool LogindPower::HoldsInhibitor() const {
    return listener_->HoldsInhibitor();
}

}  // namespace halo::linux_layer

#include "logind_power.moc"
