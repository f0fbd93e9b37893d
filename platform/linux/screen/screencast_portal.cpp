/*
 * Drives the desktop portal's ScreenCast D-Bus interface over a private bus connection to get one
 * monitor stream and a PipeWire file descriptor for it. ScreenCastPortal only forwards to Client.
 * Client::Begin runs ConnectToBus, ReadPortalVersion, CreateSession, SelectSources, StartCast and
 * OpenPipeWireRemote in that order and stops at the first step that does not return Started. Each
 * call is sent asynchronously and awaited in a nested QEventLoop, which the Response, Closed and
 * service-unregistration slots quit through Wake. A failure or refusal leaves a message in `text`
 * and ends the session, and a restore token kept in the settings folder can stand in for the
 * user's consent on later starts.
 */
#include "platform/linux/screen/screencast_portal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>
#include <utility>

#include "platform/linux/screen/format_text.h"
#include "platform/linux/system/posix_files.h"

namespace halo::linux_layer {

namespace {

// Every call and signal subscription goes to kService, either at kObject or at a request or
// session path under it.
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kObject = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Source types and cursor modes as the portal numbers them.
constexpr uint kSourceMonitor = 1;
// Bits of the AvailableCursorModes mask, which SelectSources tests with '&'; the same numbers are
// sent back as the chosen cursor_mode.
constexpr uint kCursorHidden = 1;
constexpr uint kCursorEmbedded = 2;
constexpr uint kCursorMetadata = 4;
// Permissions persist until the user revokes them.
constexpr uint kPersistUntilRevoked = 2;
// Version 4 of the interface brought restore tokens and persist_mode; version 2 cursor modes.
constexpr uint kVersionPersist = 4;
constexpr uint kVersionCursorModes = 2;

// The first argument of a request's Response signal; Request reports any value other than these
// two as a failure, with the number in the text.
constexpr uint kResponseSuccess = 0;
constexpr uint kResponseCancelled = 1;

// A restore token longer than this is not one the portal made.
constexpr std::size_t kMaxTokenLength = 1024;

// Wraps a step's lowercase clause, such as "the portal started no stream", into the full message
// that Fail stores in `text`.
std::string FailureText(const std::string& detail) {
    return "Halovane cannot read the screen of this Wayland session through the desktop portal: " +
           detail +
           ". Check that xdg-desktop-portal and the portal of your desktop "
           "(xdg-desktop-portal-gnome, xdg-desktop-portal-kde or xdg-desktop-portal-wlr) are "
           "installed, log out and in again, and start Halovane again.";
}

// Stored in `text` when the user cancels (response 1), and paired with Outcome::Refused rather
// than Failed.
const char* const kRefusedText =
    "Sharing the screen with Halovane was declined, so Halovane cannot read the screen. It goes "
    "on running but does not change the lights. To let the lights follow the screen, choose "
    "\"Share the screen again\" in the menu of Halovane's icon in the notification area and "
    "allow it to share the whole screen, or start Halovane again.";

// Qt's timers and call timeouts take an int; negative durations become 0 and anything past INT_MAX
// becomes INT_MAX.
int Milliseconds(std::chrono::milliseconds value) {
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(value.count(), 0, INT_MAX));
}

// Rounds up to whole seconds: 1500 ms gives "2 seconds", 1 ms gives "1 second", and 0 gives "0
// seconds".
std::string Seconds(std::chrono::milliseconds value) {
    const long long seconds = (value.count() + 999) / 1000;
    return FormatText("%lld second%s", seconds, seconds == 1 ? "" : "s");
}

// The part of a portal handle that names the caller: its unique name without the ':' and with
// every '.' made '_'.
QString SenderElement(const QString& uniqueName) {
    // For example, ":1.42" becomes "1_42", which is the form the portal uses inside request and
    // session paths.
    QString element = uniqueName.startsWith(QLatin1Char(':')) ? uniqueName.mid(1) : uniqueName;
    element.replace(QLatin1Char('.'), QLatin1Char('_'));
    return element;
}

// A handle may arrive either as an object path or as a string; both give the path text, and
// anything else gives whatever toString yields, often empty.
QString PathOf(const QVariant& value) {
    if (value.canConvert<QDBusObjectPath>()) {
        return value.value<QDBusObjectPath>().path();
    }
    return value.toString();
}

// A missing or unreadable file gives an empty token, which means no restore_token is sent.
std::string ReadToken(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {};
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto isSpace = [](unsigned char c) {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t';
    };
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    // Leading and trailing whitespace are trimmed separately, so a token written with its final
    // "\n" reads back intact.
    const auto first = std::find_if_not(
        text.begin(), text.end(), [&](char c) { return isSpace(static_cast<unsigned char>(c)); });
    text.erase(text.begin(), first);
    // A token longer than kMaxTokenLength, or one with a control byte left inside (for example an
    // inner newline), is dropped entirely rather than sent.
    if (text.size() > kMaxTokenLength || std::any_of(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20;
        })) {
        return {};
    }
    return text;
}

}  // namespace

// Holds the state of one portal session and receives its D-Bus signals through the slots below;
// the destructor ends any session that is still open.
class ScreenCastPortal::Client : public QObject {
    Q_OBJECT

  public:
    ~Client() override { End(); }

    Outcome Begin(const ScreenCastOptions& options);
    void End();

    // The user's message after Failed or Refused; empty otherwise.
    std::string text;
    Stream stream;
    // The duplicated PipeWire descriptor: owned here and closed by End until TakePipeWireFd hands
    // it over.
    int fd = -1;
    // Set only by the portal's Closed signal for the current session; reported through
    // ScreenCastPortal::SessionClosed.
    bool closedByPortal = false;

  public Q_SLOTS:
    void OnResponse(const QDBusMessage& message);
    void OnSessionClosed(const QDBusMessage& message);
    void OnPortalGone(const QString& service);

  private:
    struct Answer {
        uint response = 0;
        QVariantMap results;
    };

    // The connection is looked up by name on each use; after End clears connectionName_, this
    // gives a disconnected connection.
    QDBusConnection Connection() const { return QDBusConnection(connectionName_); }
    Outcome Fail(const std::string& detail);
    void Wake();
    // Runs the event loop until `done` holds, at most `timeout`; whether it holds.
    bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Sends `call` and waits (bounded) for the reply; false with `error` set when none came or
    // it was an error.
    bool Call(const QDBusMessage& call, QDBusMessage& reply, std::string& error);
    // A property of the ScreenCast interface; `fallback` when the portal does not have it.
    uint Property(const QString& name, uint fallback);
    // Calls a ScreenCast method that answers through a request object and waits for the
    // answer. Returns Started when it came with response 0.
    Outcome Request(const QString& method, QVariantList arguments, QVariantMap options,
                    std::chrono::milliseconds timeout, const char* what, Answer& answer);
    void ListenSession(const QString& path, bool listen);
    void ListenRequest(const QString& path, bool listen);
    QString NewToken();

    // The steps of Begin, in the order they run; each returns Started when the next may follow.
    Outcome ConnectToBus(const ScreenCastOptions& options);
    Outcome ReadPortalVersion();
    Outcome CreateSession(const ScreenCastOptions& options);
    Outcome SelectSources(const ScreenCastOptions& options);
    Outcome StartCast(const ScreenCastOptions& options);
    // The first stream of Start's answer; false when it named none.
    bool TakeStream(const QVariantMap& results);
    // The restore token is good for one restore: keeps the new one, or drops the used one.
    void KeepRestoreToken(const QVariantMap& results);
    Outcome OpenPipeWireRemote();

    // Empty means there is no connection; End returns at once in that case.
    QString connectionName_;
    QDBusServiceWatcher* watcher_ = nullptr;
    // The innermost loop that WaitUntil is running, which Wake quits; null when nothing is
    // waiting.
    QEventLoop* waiting_ = nullptr;
    std::chrono::milliseconds callTimeout_{0};
    std::mt19937 random_{std::random_device{}()};
    unsigned tokenCount_ = 0;

    QString requestPath_;  // the request whose answer is awaited
    bool answered_ = false;
    Answer answer_;

    QString sessionPath_;
    bool sessionListened_ = false;
    // Whether a Close should be sent for sessionPath_ and whether a Closed signal for it still
    // counts.
    bool sessionOpen_ = false;
    bool portalGone_ = false;

    // What the steps of Begin learn for the ones after them.
    uint version_ = 0;
    uint cursorModes_ = 0;
    std::filesystem::path tokenFile_;  // empty: no token is kept
    std::string savedToken_;
};

// Only ends the current exec; the waiting loop re-checks its condition and goes back to waiting
// when the condition does not yet hold.
void ScreenCastPortal::Client::Wake() {
    if (waiting_ != nullptr) {
        waiting_->quit();
    }
}

// The single-shot timer quits the loop and stops being active, which ends the while loop. The
// previous waiting_ is saved and restored so that a wait started inside another wait hands Wake
// back to the outer loop when it finishes.
bool ScreenCastPortal::Client::WaitUntil(const std::function<bool()>& done,
                                         std::chrono::milliseconds timeout) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(Milliseconds(timeout));
    QEventLoop* outer = std::exchange(waiting_, &loop);
    // exec returns on every Wake, including ones meant for other conditions, so the condition is
    // tested again each time.
    while (!done() && timer.isActive()) {
        loop.exec();
    }
    waiting_ = outer;
    return done();
}

bool ScreenCastPortal::Client::Call(const QDBusMessage& call, QDBusMessage& reply,
                                    std::string& error) {
    // The wait below allows one second more than the D-Bus timeout, so the bus's own timeout
    // normally ends the call first and arrives as an error reply.
    QDBusPendingCall pending = Connection().asyncCall(call, Milliseconds(callTimeout_));
    QDBusPendingCallWatcher watcher(pending);
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, this, [this] { Wake(); });
    if (!WaitUntil([&] { return pending.isFinished(); }, callTimeout_ + std::chrono::seconds(1))) {
        error = "the portal did not answer the call " + call.member().toStdString() + " within " +
                Seconds(callTimeout_);
        return false;
    }
    reply = pending.reply();
    // Error replies: the two "no owner" errors mean the portal service is absent, and anything
    // else is reported with the bus's message.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const QDBusError failure = pending.error();
        const QString name = failure.name();
        if (name == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
            name == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner")) {
            error =
                "there is no desktop portal (" + kService.toStdString() + ") on the session bus";
        } else {
            error = "the portal's " + call.member().toStdString() + " call failed (" +
                    failure.message().toStdString() + ")";
        }
        return false;
    }
    return true;
}

// The value comes back wrapped in a QDBusVariant. Any failure, including a portal that lacks the
// property or a value that is not a number, yields `fallback`.
uint ScreenCastPortal::Client::Property(const QString& name, uint fallback) {
    QDBusMessage get =
        QDBusMessage::createMethodCall(kService, kObject, kProperties, QStringLiteral("Get"));
    get << kScreenCast << name;
    QDBusMessage reply;
    std::string error;
    if (!Call(get, reply, error) || reply.arguments().isEmpty()) {
        return fallback;
    }
    const QVariant value = reply.arguments().at(0).value<QDBusVariant>().variant();
    bool ok = false;
    const uint number = value.toUInt(&ok);
    return ok ? number : fallback;
}

// For example "halovane_3_" followed by 8 hex digits: the counter keeps tokens distinct within one
// Client, and the random part varies them between instances.
QString ScreenCastPortal::Client::NewToken() {
    return QStringLiteral("halovane_%1_%2")
        .arg(++tokenCount_)
        .arg(static_cast<quint32>(random_()), 8, 16, QLatin1Char('0'));
}

// Connect and disconnect must name the same service, path, interface, signal, signature and slot,
// or the subscription is not removed.
void ScreenCastPortal::Client::ListenRequest(const QString& path, bool listen) {
    if (listen) {
        Connection().connect(kService, path, kRequest, QStringLiteral("Response"),
                             QStringLiteral("ua{sv}"), this, SLOT(OnResponse(QDBusMessage)));
    } else {
        Connection().disconnect(kService, path, kRequest, QStringLiteral("Response"),
                                QStringLiteral("ua{sv}"), this, SLOT(OnResponse(QDBusMessage)));
    }
}

// Records the state in sessionListened_, so End knows whether there is a subscription to remove.
void ScreenCastPortal::Client::ListenSession(const QString& path, bool listen) {
    if (listen) {
        Connection().connect(kService, path, kSession, QStringLiteral("Closed"), this,
                             SLOT(OnSessionClosed(QDBusMessage)));
    } else {
        Connection().disconnect(kService, path, kSession, QStringLiteral("Closed"), this,
                                SLOT(OnSessionClosed(QDBusMessage)));
    }
    sessionListened_ = listen;
}

// Ignores responses for other request paths and any second response; the first one for
// requestPath_ is copied into answer_ and wakes the wait.
void ScreenCastPortal::Client::OnResponse(const QDBusMessage& message) {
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

// Counts only for the current session while it is open, so a late Closed for an old path cannot
// mark a new session as closed.
void ScreenCastPortal::Client::OnSessionClosed(const QDBusMessage& message) {
    if (message.path() != sessionPath_ || !sessionOpen_) {
        return;
    }
    sessionOpen_ = false;
    closedByPortal = true;
    Wake();
}

// Reached through the service watcher when kService leaves the bus.
void ScreenCastPortal::Client::OnPortalGone(const QString&) {
    portalGone_ = true;
    sessionOpen_ = false;  // the portal's sessions went with it
    Wake();
}

ScreenCastPortal::Outcome ScreenCastPortal::Client::Request(const QString& method,
                                                            QVariantList arguments,
                                                            QVariantMap options,
                                                            std::chrono::milliseconds timeout,
                                                            const char* what, Answer& answer) {
    // The handle_token makes the request path predictable: kObject + "/request/" + the sender
    // element + "/" + the token.
    const QString token = NewToken();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    // Listening starts before the call: the answer may come before the call's reply.
    requestPath_ = kObject + QStringLiteral("/request/") +
                   SenderElement(Connection().baseService()) + QLatin1Char('/') + token;
    answered_ = false;
    ListenRequest(requestPath_, true);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kObject, kScreenCast, method);
    call.setArguments(arguments);
    QDBusMessage reply;
    std::string error;
    // On a failed call the subscription is dropped here, because Fail ends the whole session.
    if (!Call(call, reply, error) || reply.arguments().isEmpty()) {
        ListenRequest(requestPath_, false);
        return Fail(error.empty() ? "the portal's " + method.toStdString() + " gave no request"
                                  : error);
    }
    // Portals before 0.9 chose the request's path themselves.
    const QString handle = PathOf(reply.arguments().at(0));
    // When the portal names a different request path, listening moves to it before the wait
    // starts.
    if (!handle.isEmpty() && handle != requestPath_) {
        ListenRequest(requestPath_, false);
        requestPath_ = handle;
        ListenRequest(requestPath_, true);
    }
    // The wait ends on an answer, on the portal leaving, or on the session closing; the last only
    // counts once a session path exists. `answered` is false only when the timeout ran out.
    const bool answered = WaitUntil(
        [&] { return answered_ || portalGone_ || (!sessionPath_.isEmpty() && closedByPortal); },
        timeout);
    ListenRequest(requestPath_, false);
    // Without a Response, the reason is chosen in this order: portal gone, session closed, then
    // timeout. Close is sent only on a timeout while the portal is still present.
    if (!answered_) {
        if (!portalGone_ && !answered) {
            // Ends the dialog, if one is still up.
            Connection().call(QDBusMessage::createMethodCall(kService, requestPath_, kRequest,
                                                             QStringLiteral("Close")),
                              QDBus::NoBlock);
        }
        if (portalGone_) {
            return Fail(FormatText("the portal left the session bus while it was to %s", what));
        }
        if (closedByPortal) {
            return Fail(
                FormatText("the portal closed the screen-cast session while it was to %s", what));
        }
        return Fail(FormatText("the portal did not %s within %s", what, Seconds(timeout).c_str()));
    }
    // Only response 0 continues; 1 ends the session as a refusal, and any other code ends it as a
    // failure.
    answer = answer_;
    if (answer.response == kResponseSuccess) {
        return Outcome::Started;
    }
    if (answer.response == kResponseCancelled) {
        text = kRefusedText;
        End();
        return Outcome::Refused;
    }
    return Fail(FormatText("the portal could not %s (response %u)", what, answer.response));
}

// Each failing step ends here, so after Failed no connection or descriptor is left open.
ScreenCastPortal::Outcome ScreenCastPortal::Client::Fail(const std::string& detail) {
    text = FailureText(detail);
    End();
    return Outcome::Failed;
}

// End runs first, so a repeated Begin always starts on a new connection with the per-run state
// reset; tokenFile_ stays empty when no settings folder is given.
ScreenCastPortal::Outcome ScreenCastPortal::Client::Begin(const ScreenCastOptions& options) {
    End();
    text.clear();
    stream = {};
    closedByPortal = false;
    portalGone_ = false;
    callTimeout_ = options.callTimeout;
    tokenFile_ = options.settingsFolder.empty() ? std::filesystem::path()
                                                : options.settingsFolder / kRestoreTokenFile;
    savedToken_.clear();

    // The portal's calls, one after the other; the first that does not go on ends Begin.
    Outcome outcome = ConnectToBus(options);
    if (outcome == Outcome::Started) {
        outcome = ReadPortalVersion();
    }
    if (outcome == Outcome::Started) {
        outcome = CreateSession(options);
    }
    if (outcome == Outcome::Started) {
        outcome = SelectSources(options);
    }
    if (outcome == Outcome::Started) {
        outcome = StartCast(options);
    }
    if (outcome == Outcome::Started) {
        outcome = OpenPipeWireRemote();
    }
    return outcome;
}

// The bus address comes from the options, then from DBUS_SESSION_BUS_ADDRESS, and otherwise from
// Qt's own session-bus lookup.
ScreenCastPortal::Outcome ScreenCastPortal::Client::ConnectToBus(const ScreenCastOptions& options) {
    std::string address = options.busAddress;
    if (address.empty()) {
        if (const char* fromEnvironment = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            address = fromEnvironment;
        }
    }
    // The connection is named after this object's address, so Clients alive at the same time do
    // not share one, and End's disconnectFromBus closes only this one.
    connectionName_ =
        QStringLiteral("halo-screencast-%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
    const QDBusConnection connection =
        address.empty()
            ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_)
            : QDBusConnection::connectToBus(QString::fromStdString(address), connectionName_);
    if (!connection.isConnected()) {
        const std::string reason = connection.lastError().message().toStdString();
        return Fail("there is no session bus to reach it on" +
                    (reason.empty() ? std::string() : " (" + reason + ")"));
    }
    // Owned by this object and deleted in End; when the portal unregisters from the bus,
    // OnPortalGone sets portalGone_.
    watcher_ = new QDBusServiceWatcher(kService, connection,
                                       QDBusServiceWatcher::WatchForUnregistration, this);
    QObject::connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
                     &Client::OnPortalGone);
    return Outcome::Started;
}

ScreenCastPortal::Outcome ScreenCastPortal::Client::ReadPortalVersion() {
    // The first call also starts the portal when the bus activates it on demand.
    version_ = Property(QStringLiteral("version"), 0);
    // portalGone_ may have been set while Property was waiting.
    if (portalGone_) {
        return Fail("the portal left the session bus");
    }
    // Cursor modes are asked for only from version 2 onwards; a value of 0 means SelectSources
    // sends no cursor_mode.
    cursorModes_ =
        version_ >= kVersionCursorModes ? Property(QStringLiteral("AvailableCursorModes"), 0) : 0;
    return Outcome::Started;
}

ScreenCastPortal::Outcome ScreenCastPortal::Client::CreateSession(
    const ScreenCastOptions& options) {
    // The Closed signal is listened for from the start.
    const QString sessionToken = NewToken();
    sessionPath_ = kObject + QStringLiteral("/session/") +
                   SenderElement(Connection().baseService()) + QLatin1Char('/') + sessionToken;
    ListenSession(sessionPath_, true);
    sessionOpen_ = true;  // a Closed signal for it counts from now on
    Answer answer;
    QVariantMap sessionOptions;
    sessionOptions.insert(QStringLiteral("session_handle_token"), sessionToken);
    const Outcome outcome = Request(QStringLiteral("CreateSession"), {}, sessionOptions,
                                    options.callTimeout, "create a screen-cast session", answer);
    if (outcome != Outcome::Started) {
        return outcome;
    }
    // The portal's session_handle, when it differs, replaces the predicted path and moves the
    // Closed subscription to it.
    const QString sessionHandle = PathOf(answer.results.value(QStringLiteral("session_handle")));
    if (!sessionHandle.isEmpty() && sessionHandle != sessionPath_) {
        ListenSession(sessionPath_, false);
        sessionPath_ = sessionHandle;
        ListenSession(sessionPath_, true);
    }
    return Outcome::Started;
}

ScreenCastPortal::Outcome ScreenCastPortal::Client::SelectSources(
    const ScreenCastOptions& options) {
    // One monitor, without the pointer when the portal can leave it out, and permission that
    // persists, restored from the last run's token.
    QVariantMap select;
    // Only monitors may be offered, and only one of them.
    select.insert(QStringLiteral("types"), QVariant::fromValue(kSourceMonitor));
    select.insert(QStringLiteral("multiple"), QVariant::fromValue(false));
    // The pointer must never colour a zone: hidden, else sent beside the picture (the stream
    // then also carries buffers that only move the pointer, which hold no picture), and drawn
    // into it only when the portal can do nothing else.
    if ((cursorModes_ & kCursorHidden) != 0) {
        select.insert(QStringLiteral("cursor_mode"), QVariant::fromValue(kCursorHidden));
    } else if ((cursorModes_ & kCursorMetadata) != 0) {
        select.insert(QStringLiteral("cursor_mode"), QVariant::fromValue(kCursorMetadata));
    } else if ((cursorModes_ & kCursorEmbedded) != 0) {
        select.insert(QStringLiteral("cursor_mode"), QVariant::fromValue(kCursorEmbedded));
    }
    // persist_mode and restore_token are sent only from version 4; with older portals savedToken_
    // stays empty and KeepRestoreToken returns without doing anything.
    if (version_ >= kVersionPersist) {
        select.insert(QStringLiteral("persist_mode"), QVariant::fromValue(kPersistUntilRevoked));
        if (!tokenFile_.empty()) {
            savedToken_ = ReadToken(tokenFile_);
        }
        if (!savedToken_.empty()) {
            select.insert(QStringLiteral("restore_token"), QString::fromStdString(savedToken_));
        }
    }
    Answer answer;
    return Request(QStringLiteral("SelectSources"),
                   {QVariant::fromValue(QDBusObjectPath(sessionPath_))}, select,
                   options.callTimeout, "select the screen to share", answer);
}

ScreenCastPortal::Outcome ScreenCastPortal::Client::StartCast(const ScreenCastOptions& options) {
    // The portal asks the user, unless the restore token stands for their consent.
    Answer answer;
    // The arguments are the session and an empty parent-window string. consentTimeout replaces
    // callTimeout because the user may still be choosing in the dialog.
    const Outcome outcome = Request(QStringLiteral("Start"),
                                    {QVariant::fromValue(QDBusObjectPath(sessionPath_)), QString()},
                                    {}, options.consentTimeout, "start sharing the screen", answer);
    if (outcome != Outcome::Started) {
        return outcome;
    }
    if (!TakeStream(answer.results)) {
        return Fail("the portal started no stream");
    }
    KeepRestoreToken(answer.results);
    return Outcome::Started;
}

// `streams` has the form a(ua{sv}). Every entry is read, but only the first one fills `stream`.
// Without a size, width and height stay as Begin reset them; a negative size such as (-1, 1080)
// gives width 0.
bool ScreenCastPortal::Client::TakeStream(const QVariantMap& results) {
    bool haveStream = false;
    const QVariant streams = results.value(QStringLiteral("streams"));
    if (!streams.canConvert<QDBusArgument>()) {
        return false;
    }
    const auto list = streams.value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        uint node = 0;
        QVariantMap properties;
        list.beginStructure();
        list >> node >> properties;
        list.endStructure();
        // Later entries are still read so that the array is consumed to its end before endArray.
        if (haveStream) {
            continue;
        }
        haveStream = true;
        stream.nodeId = node;
        const QVariant size = properties.value(QStringLiteral("size"));
        if (size.canConvert<QDBusArgument>()) {
            const auto pair = size.value<QDBusArgument>();
            int width = 0;
            int height = 0;
            pair.beginStructure();
            pair >> width >> height;
            pair.endStructure();
            stream.width = std::max(width, 0);
            stream.height = std::max(height, 0);
        }
    }
    list.endArray();
    return haveStream;
}

// The token is ignored when no file is kept or the portal is older than version 4.
void ScreenCastPortal::Client::KeepRestoreToken(const QVariantMap& results) {
    if (tokenFile_.empty() || version_ < kVersionPersist) {
        return;
    }
    const QString newToken = results.value(QStringLiteral("restore_token")).toString();
    if (!newToken.isEmpty()) {
        // Only the user may read it; a reader sees the old token or the new one, never a part.
        const int error = WriteFileWhole(tokenFile_.string(), newToken.toStdString() + "\n", 0600,
                                         ExistingFile::Replace);
        // A write failure is only logged; the step still returns Started.
        if (error != 0) {
            std::fprintf(stderr,
                         "halovane: cannot keep the screen-sharing permission in %s (%s); "
                         "the next start asks again.\n",
                         tokenFile_.c_str(), ErrnoText(error).c_str());
        }
    } else if (!savedToken_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(tokenFile_, ignored);
    }
}

// The reply's first argument carries the descriptor; an empty reply counts the same as an invalid
// descriptor.
ScreenCastPortal::Outcome ScreenCastPortal::Client::OpenPipeWireRemote() {
    QDBusMessage open = QDBusMessage::createMethodCall(kService, kObject, kScreenCast,
                                                       QStringLiteral("OpenPipeWireRemote"));
    open << QVariant::fromValue(QDBusObjectPath(sessionPath_)) << QVariantMap();
    QDBusMessage reply;
    std::string error;
    if (!Call(open, reply, error)) {
        return Fail(error);
    }
    const auto remote = reply.arguments().isEmpty()
                            ? QDBusUnixFileDescriptor()
                            : qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().at(0));
    // Our own copy: the message's copy closes with it.
    fd = remote.isValid() ? fcntl(remote.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    // The check covers both an invalid descriptor and a failed fcntl; Fail then has no descriptor
    // to close.
    if (fd < 0) {
        return Fail("the portal gave no PipeWire connection");
    }
    return Outcome::Started;
}

// Calling it again returns at once, because connectionName_ is cleared below.
void ScreenCastPortal::Client::End() {
    if (connectionName_.isEmpty()) {
        return;
    }
    // Close is sent without waiting; no Close is sent once the portal has left, since its sessions
    // went with it.
    if (sessionOpen_ && !portalGone_) {
        Connection().call(QDBusMessage::createMethodCall(kService, sessionPath_, kSession,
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
    // A descriptor still open here was never taken through TakePipeWireFd.
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

ScreenCastPortal::ScreenCastPortal() : client_(std::make_unique<Client>()) {}

ScreenCastPortal::~ScreenCastPortal() = default;

ScreenCastPortal::Outcome ScreenCastPortal::Begin(const ScreenCastOptions& options) {
    return client_->Begin(options);
}

const std::string& ScreenCastPortal::Text() const {
    return client_->text;
}

ScreenCastPortal::Stream ScreenCastPortal::GetStream() const {
    return client_->stream;
}

// Hands over ownership and leaves -1, so End does not close it; a second call returns -1.
int ScreenCastPortal::TakePipeWireFd() {
    return std::exchange(client_->fd, -1);
}

bool ScreenCastPortal::SessionClosed() const {
    return client_->closedByPortal;
}

void ScreenCastPortal::End() {
    client_->End();
}

}  // namespace halo::linux_layer

#include "screencast_portal.moc"
