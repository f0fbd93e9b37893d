#pragma once
// The desktop portal's request plumbing on the session D-Bus: a connection of its own, calls
// whose replies are awaited for a bounded time, and methods that answer later through the
// Response signal of a request object. The request's and the session's object paths are worked
// out from handle tokens before calling, and listened on first, so that no answer is missed.
// While an answer is awaited, a nested Qt event loop runs, so the program keeps handling its
// events.
//
// A QCoreApplication (or QApplication) must exist.
#ifndef HALO_PORTAL_SOURCE_PRIVATE
#error "portal_requests.h is private to the portal source (platform/linux/screen/portal)"
#endif

#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <random>
#include <string>

class QDBusConnection;
class QDBusServiceWatcher;
class QEventLoop;

namespace halo::linux_layer {

// The desktop portal on the session bus.
extern const QString kPortalService;
extern const QString kPortalObject;

// An object path the portal sent, as an object path or as a string.
QString PathOf(const QVariant& value);

class PortalRequests : public QObject {
    Q_OBJECT

  public:
    // A request's answer: the response code (0 success, 1 cancelled by the user, 2 other) and
    // its results.
    struct Answer {
        uint response = 0;
        QVariantMap results;
    };

    ~PortalRequests() override;  // Disconnect()

    // Connects to the bus at `address` (empty: the session bus as Qt finds it) and watches the
    // portal leave it. False with `error` set when there is no bus.
    bool Connect(const std::string& address, std::string& error);
    // Closes the session (when the portal still has it) and the connection. Harmless when not
    // connected.
    void Disconnect();
    bool Connected() const { return !connectionName_.isEmpty(); }
    // The longest wait for the bus's reply to a call.
    void SetCallTimeout(std::chrono::milliseconds timeout) { callTimeout_ = timeout; }
    QDBusConnection Connection() const;

    // Sends `call` and waits (bounded) for the reply; false with `error` set when none came or
    // it was an error.
    bool Call(const QDBusMessage& call, QDBusMessage& reply, std::string& error);
    // A property of `interface` on the portal's object; `fallback` when the portal does not
    // have it.
    uint Property(const QString& interface, const QString& name, uint fallback);

    // A new handle token, and the object paths the portal gives a request or a session made
    // with it.
    QString NewToken();
    QString RequestPath(const QString& token) const;
    QString SessionPath(const QString& token) const;

    // Listens for the Closed signal of the session at `path` (the one of the token asked for,
    // then the one the portal named), which counts as open from now on.
    void WatchSession(const QString& path);
    void MoveSession(const QString& path);
    const QString& SessionPath() const { return sessionPath_; }
    // True once the portal closed the session watched. Stays after Disconnect.
    bool SessionClosed() const { return closedByPortal_; }
    bool PortalGone() const { return portalGone_; }

    // Calls `method` of `interface`, which answers through a request object, and waits at most
    // `timeout` for the answer. False with `error` set when no answer came (`what` says what
    // the portal was to do, for the text).
    bool Request(const QString& interface, const QString& method, QVariantList arguments,
                 QVariantMap options, std::chrono::milliseconds timeout, const char* what,
                 Answer& answer, std::string& error);

  public Q_SLOTS:
    void OnResponse(const QDBusMessage& message);
    void OnSessionClosed(const QDBusMessage& message);
    void OnPortalGone(const QString& service);

  private:
    void Wake();
    // Runs the event loop until `done` holds, at most `timeout`; whether it holds.
    bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    void ListenRequest(const QString& path, bool listen);
    void ListenSession(const QString& path, bool listen);
    // After a request that got no answer: why, for the text.
    std::string Unanswered(bool waitEnded, const char* what, std::chrono::milliseconds timeout);
    QString HandlePath(const char* kind, const QString& token) const;

    QString connectionName_;
    QDBusServiceWatcher* watcher_ = nullptr;
    QEventLoop* waiting_ = nullptr;
    std::chrono::milliseconds callTimeout_{0};
    std::mt19937 random_{std::random_device{}()};
    unsigned tokenCount_ = 0;

    QString requestPath_;  // the request whose answer is awaited
    bool answered_ = false;
    Answer answer_;

    QString sessionPath_;
    bool sessionListened_ = false;
    bool sessionOpen_ = false;
    bool closedByPortal_ = false;
    bool portalGone_ = false;
};

}  // namespace halo::linux_layer
