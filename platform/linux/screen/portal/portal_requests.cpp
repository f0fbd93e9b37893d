/*
 * Runs the portal's D-Bus exchanges on a private named connection. Call sends a method call
 * asynchronously and spins a nested event loop in WaitUntil until the reply comes or a bounded
 * time passes. Request adds the portal's two-step answer: it subscribes to the Response signal at
 * a path derived from a fresh handle token before it calls. The slots record only what arrived and
 * call Wake, which quits the innermost waiting loop so that its condition is checked again.
 * Session state lives here so that waits end early when the portal closes the session or leaves
 * the bus.
 */
#include "platform/linux/screen/portal/portal_requests.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <climits>
#include <utility>

#include "platform/linux/screen/format_text.h"

namespace halo::linux_layer {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalObject = QStringLiteral("/org/freedesktop/portal/desktop");

namespace {

const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Qt's timers and call timeouts take an int of milliseconds, so the count is clamped to
// 0..INT_MAX: minus 5 ms gives 0, and a count past INT_MAX gives INT_MAX.
int Milliseconds(std::chrono::milliseconds value) {
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(value.count(), 0, INT_MAX));
}

std::string Seconds(std::chrono::milliseconds value) {
    // Rounds up to whole seconds for texts: 1500 ms gives 2 seconds, 1000 ms gives 1 second, 0
    // gives 0 seconds.
    const long long seconds = (value.count() + 999) / 1000;
    return FormatText("%lld second%s", seconds, seconds == 1 ? "" : "s");
}

// The part of a portal handle that names the caller: its unique name without the ':' and with
// every '.' made '_'.
QString SenderElement(const QString& uniqueName) {
    // E.g. the unique name :1.42 gives 1_42; a name without ':' keeps its first character.
    QString element = uniqueName.startsWith(QLatin1Char(':')) ? uniqueName.mid(1) : uniqueName;
    element.replace(QLatin1Char('.'), QLatin1Char('_'));
    return element;
}

}  // namespace

QString PathOf(const QVariant& value) {
    if (value.canConvert<QDBusObjectPath>()) {
        return value.value<QDBusObjectPath>().path();
    }
    return value.toString();
}

PortalRequests::~PortalRequests() {
    Disconnect();
}

QDBusConnection PortalRequests::Connection() const {
    return QDBusConnection(connectionName_);
}

bool PortalRequests::Connect(const std::string& address, std::string& error) {
    // Flags left from an earlier connection are cleared, so that a new session's waits do not end
    // at once.
    closedByPortal_ = false;
    portalGone_ = false;
    // The name carries this object's address in hex, so each PortalRequests gets its own
    // connection, and Disconnect can drop it by name.
    connectionName_ =
        QStringLiteral("halo-screencast-%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
    const QDBusConnection connection =
        address.empty()
            ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_)
            : QDBusConnection::connectToBus(QString::fromStdString(address), connectionName_);
    if (!connection.isConnected()) {
        const std::string reason = connection.lastError().message().toStdString();
        error = "there is no session bus to reach it on" +
                (reason.empty() ? std::string() : " (" + reason + ")");
        return false;
    }
    // The watcher is a Qt child of this object and is deleted in Disconnect; the portal's
    // unregistration ends pending waits through OnPortalGone.
    watcher_ = new QDBusServiceWatcher(kPortalService, connection,
                                       QDBusServiceWatcher::WatchForUnregistration, this);
    QObject::connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
                     &PortalRequests::OnPortalGone);
    return true;
}

void PortalRequests::Disconnect() {
    if (connectionName_.isEmpty()) {
        return;
    }
    // Close is sent without waiting, and only while the session is open and the portal is still on
    // the bus to receive it.
    if (sessionOpen_ && !portalGone_) {
        Connection().call(QDBusMessage::createMethodCall(kPortalService, sessionPath_, kSession,
                                                         QStringLiteral("Close")),
                          QDBus::NoBlock);
    }
    if (sessionListened_) {
        ListenSession(sessionPath_, false);
    }
    delete watcher_;
    watcher_ = nullptr;
    QDBusConnection::disconnectFromBus(connectionName_);
    connectionName_.clear();
    sessionPath_.clear();
    sessionOpen_ = false;
}

void PortalRequests::Wake() {
    if (waiting_ != nullptr) {
        waiting_->quit();
    }
}

bool PortalRequests::WaitUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(Milliseconds(timeout));
    // Nested waits form a stack: the outer loop is restored on return, so Wake reaches the loop
    // now running.
    QEventLoop* outer = std::exchange(waiting_, &loop);
    // exec returns on any Wake, including one meant for another condition, so done is checked
    // again and the loop runs on until it holds or the single-shot timer stops.
    while (!done() && timer.isActive()) {
        loop.exec();
    }
    waiting_ = outer;
    return done();
}

bool PortalRequests::Call(const QDBusMessage& call, QDBusMessage& reply, std::string& error) {
    QDBusPendingCall pending = Connection().asyncCall(call, Milliseconds(callTimeout_));
    QDBusPendingCallWatcher watcher(pending);
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, this, [this] { Wake(); });
    // The wait allows one second beyond the timeout given to asyncCall, so the pending call gets
    // to finish with its own timeout error first.
    if (!WaitUntil([&] { return pending.isFinished(); }, callTimeout_ + std::chrono::seconds(1))) {
        error = "the portal did not answer the call " + call.member().toStdString() + " within " +
                Seconds(callTimeout_);
        return false;
    }
    reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const QDBusError failure = pending.error();
        const QString name = failure.name();
        if (name == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
            name == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner")) {
            error = "there is no desktop portal (" + kPortalService.toStdString() +
                    ") on the session bus";
        } else {
            error = "the portal's " + call.member().toStdString() + " call failed (" +
                    failure.message().toStdString() + ")";
        }
        return false;
    }
    return true;
}

uint PortalRequests::Property(const QString& interface, const QString& name, uint fallback) {
    QDBusMessage get = QDBusMessage::createMethodCall(kPortalService, kPortalObject, kProperties,
                                                      QStringLiteral("Get"));
    get << interface << name;
    QDBusMessage reply;
    std::string error;
    // A failed call, an empty reply, or a value that is not an unsigned number all give fallback.
    if (!Call(get, reply, error) || reply.arguments().isEmpty()) {
        return fallback;
    }
    const QVariant value = reply.arguments().at(0).value<QDBusVariant>().variant();
    bool ok = false;
    const uint number = value.toUInt(&ok);
    return ok ? number : fallback;
}

QString PortalRequests::NewToken() {
    // A token joins the per-object counter and a random 32-bit number as 8 zero-padded hex digits,
    // e.g. count 3 and 0x2f give 3 and 0000002f; the counter makes each token of one object
    // differ.
    return QStringLiteral("halovane_%1_%2")
        .arg(++tokenCount_)
        .arg(static_cast<quint32>(random_()), 8, 16, QLatin1Char('0'));
}

QString PortalRequests::HandlePath(const char* kind, const QString& token) const {
    // E.g. kind request, unique name :1.42 and token t give
    // /org/freedesktop/portal/desktop/request/1_42/t.
    return kPortalObject + QLatin1Char('/') + QLatin1String(kind) + QLatin1Char('/') +
           SenderElement(Connection().baseService()) + QLatin1Char('/') + token;
}

QString PortalRequests::RequestPath(const QString& token) const {
    return HandlePath("request", token);
}

QString PortalRequests::SessionPath(const QString& token) const {
    return HandlePath("session", token);
}

void PortalRequests::ListenRequest(const QString& path, bool listen) {
    if (listen) {
        // Matches only Response signals whose arguments are a uint and a map, as OnResponse reads
        // them.
        Connection().connect(kPortalService, path, kRequest, QStringLiteral("Response"),
                             QStringLiteral("ua{sv}"), this, SLOT(OnResponse(QDBusMessage)));
    } else {
        Connection().disconnect(kPortalService, path, kRequest, QStringLiteral("Response"),
                                QStringLiteral("ua{sv}"), this, SLOT(OnResponse(QDBusMessage)));
    }
}

void PortalRequests::ListenSession(const QString& path, bool listen) {
    if (listen) {
        Connection().connect(kPortalService, path, kSession, QStringLiteral("Closed"), this,
                             SLOT(OnSessionClosed(QDBusMessage)));
    } else {
        Connection().disconnect(kPortalService, path, kSession, QStringLiteral("Closed"), this,
                                SLOT(OnSessionClosed(QDBusMessage)));
    }
    sessionListened_ = listen;
}

void PortalRequests::WatchSession(const QString& path) {
    sessionPath_ = path;
    ListenSession(sessionPath_, true);
    sessionOpen_ = true;  // a Closed signal for it counts from now on
}

void PortalRequests::MoveSession(const QString& path) {
    if (!path.isEmpty() && path != sessionPath_) {
        ListenSession(sessionPath_, false);
        sessionPath_ = path;
        ListenSession(sessionPath_, true);
    }
}

void PortalRequests::OnResponse(const QDBusMessage& message) {
    // Signals of other requests, and a second answer to this one, are ignored; the answer is reset
    // first, so a missing argument leaves its default.
    if (message.path() != requestPath_ || answered_) {
        return;
    }
    const QVariantList arguments = message.arguments();
    answer_ = {};
    if (arguments.size() >= 1) {
        answer_.response = arguments.at(0).toUInt();
    }
    if (arguments.size() >= 2) {
        answer_.results = qdbus_cast<QVariantMap>(arguments.at(1));
    }
    answered_ = true;
    Wake();
}

void PortalRequests::OnSessionClosed(const QDBusMessage& message) {
    if (message.path() != sessionPath_ || !sessionOpen_) {
        return;
    }
    sessionOpen_ = false;
    closedByPortal_ = true;
    Wake();
}

void PortalRequests::OnPortalGone(const QString&) {
    portalGone_ = true;
    sessionOpen_ = false;  // the portal's sessions went with it
    Wake();
}

bool PortalRequests::Request(const QString& interface, const QString& method,
                             QVariantList arguments, QVariantMap options,
                             std::chrono::milliseconds timeout, const char* what, Answer& answer,
                             std::string& error) {
    error.clear();
    const QString token = NewToken();
    // The token makes the request's path known in advance, which lets the listening below start
    // before the call.
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    // Listening starts before the call: the answer may come before the call's reply.
    requestPath_ = RequestPath(token);
    answered_ = false;
    ListenRequest(requestPath_, true);

    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalObject, interface, method);
    call.setArguments(arguments);
    QDBusMessage reply;
    // Without a handle in the reply nothing is awaited: the subscription is dropped, and a generic
    // error is set if Call set none.
    if (!Call(call, reply, error) || reply.arguments().isEmpty()) {
        ListenRequest(requestPath_, false);
        if (error.empty()) {
            error = "the portal's " + method.toStdString() + " gave no request";
        }
        return false;
    }
    // Portals before 0.9 chose the request's path themselves.
    const QString handle = PathOf(reply.arguments().at(0));
    if (!handle.isEmpty() && handle != requestPath_) {
        ListenRequest(requestPath_, false);
        requestPath_ = handle;
        ListenRequest(requestPath_, true);
    }
    const bool waitEnded = WaitUntil(
        [&] { return answered_ || portalGone_ || (!sessionPath_.isEmpty() && closedByPortal_); },
        timeout);
    ListenRequest(requestPath_, false);
    if (!answered_) {
        error = Unanswered(waitEnded, what, timeout);
        return false;
    }
    answer = answer_;
    return true;
}

std::string PortalRequests::Unanswered(bool waitEnded, const char* what,
                                       std::chrono::milliseconds timeout) {
    // waitEnded false means the timeout passed with the portal still present, so the open request
    // is closed without waiting; after a session close or the portal's loss nothing is sent.
    if (!portalGone_ && !waitEnded) {
        // Ends the dialog, if one is still up.
        Connection().call(QDBusMessage::createMethodCall(kPortalService, requestPath_, kRequest,
                                                         QStringLiteral("Close")),
                          QDBus::NoBlock);
    }
    // The text names the first cause in this order: portal gone, session closed, then the timeout
    // with its rounded-up seconds.
    if (portalGone_) {
        return FormatText("the portal left the session bus while it was to %s", what);
    }
    if (closedByPortal_) {
        return FormatText("the portal closed the screen-cast session while it was to %s", what);
    }
    return FormatText("the portal did not %s within %s", what, Seconds(timeout).c_str());
}

}  // namespace halo::linux_layer
