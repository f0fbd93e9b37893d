#include "platform/linux/screen/portal/portal_screencast.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/linux/screen/format_text.h"
#include "platform/linux/screen/portal/portal_requests.h"
#include "platform/linux/screen/portal/portal_restore_token.h"

namespace halo::linux_layer {

namespace {

const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");

// Source types and cursor modes as the portal numbers them.
constexpr uint kSourceMonitor = 1;
constexpr uint kCursorHidden = 1;
constexpr uint kCursorEmbedded = 2;
constexpr uint kCursorMetadata = 4;
// Permissions persist until the user revokes them.
constexpr uint kPersistUntilRevoked = 2;
// Version 4 of the interface brought restore tokens and persist_mode; version 2 cursor modes.
constexpr uint kVersionPersist = 4;
constexpr uint kVersionCursorModes = 2;

constexpr uint kResponseSuccess = 0;
constexpr uint kResponseCancelled = 1;

std::string FailureText(const std::string& detail) {
    return "Halovane cannot read the screen of this Wayland session through the desktop portal: " +
           detail +
           ". Check that xdg-desktop-portal and the portal of your desktop "
           "(xdg-desktop-portal-gnome, xdg-desktop-portal-kde or xdg-desktop-portal-wlr) are "
           "installed, log out and in again, and start Halovane again.";
}

const char* const kRefusedText =
    "Sharing the screen with Halovane was declined, so Halovane cannot read the screen. It goes "
    "on running but does not change the lights. To let the lights follow the screen, choose "
    "\"Share the screen again\" in the menu of Halovane's icon in the notification area and "
    "allow it to share the whole screen, or start Halovane again.";

}  // namespace

class ScreenCastPortal::Client {
  public:
    ~Client() { End(); }

    Outcome Begin(const ScreenCastOptions& options);
    void End();

    std::string text;
    Stream stream;
    int fd = -1;
    PortalRequests portal;

  private:
    // How a step of Begin ended: the next may follow, the user declined, or it failed (`text`
    // says why).
    enum class Step { GoOn, Refused, Failed };

    Step Fail(const std::string& detail);
    // Runs a ScreenCast method that answers through a request object; GoOn when the answer
    // came with response 0.
    Step Request(const QString& method, QVariantList arguments, QVariantMap options,
                 std::chrono::milliseconds timeout, const char* what,
                 PortalRequests::Answer& answer);

    // The steps of Begin, in the order they run.
    Step ConnectToBus(const ScreenCastOptions& options);
    Step ReadPortalVersion();
    Step CreateSession(const ScreenCastOptions& options);
    Step SelectSources(const ScreenCastOptions& options);
    Step StartCast(const ScreenCastOptions& options);
    // The first stream of Start's answer; false when it named none.
    bool TakeStream(const QVariantMap& results);
    // The restore token is good for one restore: keeps the new one, or drops the used one.
    void KeepRestoreToken(const QVariantMap& results);
    Step OpenPipeWireRemote();

    // What the steps of Begin learn for the ones after them.
    uint version_ = 0;
    uint cursorModes_ = 0;
    std::filesystem::path tokenFile_;  // empty: no token is kept
    std::string savedToken_;
};

ScreenCastPortal::Client::Step ScreenCastPortal::Client::Fail(const std::string& detail) {
    text = FailureText(detail);
    End();
    return Step::Failed;
}

ScreenCastPortal::Client::Step ScreenCastPortal::Client::Request(
    const QString& method, QVariantList arguments, QVariantMap options,
    std::chrono::milliseconds timeout, const char* what, PortalRequests::Answer& answer) {
    std::string error;
    if (!portal.Request(kScreenCast, method, std::move(arguments), std::move(options), timeout,
                        what, answer, error)) {
        return Fail(error);
    }
    if (answer.response == kResponseSuccess) {
        return Step::GoOn;
    }
    if (answer.response == kResponseCancelled) {
        text = kRefusedText;
        End();
        return Step::Refused;
    }
    return Fail(FormatText("the portal could not %s (response %u)", what, answer.response));
}

ScreenCastPortal::Outcome ScreenCastPortal::Client::Begin(const ScreenCastOptions& options) {
    End();
    text.clear();
    stream = {};
    portal.SetCallTimeout(options.callTimeout);
    tokenFile_ = options.settingsFolder.empty() ? std::filesystem::path()
                                                : options.settingsFolder / kRestoreTokenFile;
    savedToken_.clear();

    // The portal's calls, one after the other; the first that does not go on ends Begin.
    Step step = ConnectToBus(options);
    if (step == Step::GoOn) {
        step = ReadPortalVersion();
    }
    if (step == Step::GoOn) {
        step = CreateSession(options);
    }
    if (step == Step::GoOn) {
        step = SelectSources(options);
    }
    if (step == Step::GoOn) {
        step = StartCast(options);
    }
    if (step == Step::GoOn) {
        step = OpenPipeWireRemote();
    }
    switch (step) {
        case Step::GoOn:
            return Outcome::Started;
        case Step::Refused:
            return Outcome::Refused;
        case Step::Failed:
            break;
    }
    return Outcome::Failed;
}

ScreenCastPortal::Client::Step ScreenCastPortal::Client::ConnectToBus(
    const ScreenCastOptions& options) {
    std::string address = options.busAddress;
    if (address.empty()) {
        if (const char* fromEnvironment = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            address = fromEnvironment;
        }
    }
    std::string error;
    if (!portal.Connect(address, error)) {
        return Fail(error);
    }
    return Step::GoOn;
}

ScreenCastPortal::Client::Step ScreenCastPortal::Client::ReadPortalVersion() {
    // The first call also starts the portal when the bus activates it on demand.
    version_ = portal.Property(kScreenCast, QStringLiteral("version"), 0);
    if (portal.PortalGone()) {
        return Fail("the portal left the session bus");
    }
    cursorModes_ = version_ >= kVersionCursorModes
                       ? portal.Property(kScreenCast, QStringLiteral("AvailableCursorModes"), 0)
                       : 0;
    return Step::GoOn;
}

ScreenCastPortal::Client::Step ScreenCastPortal::Client::CreateSession(
    const ScreenCastOptions& options) {
    // The Closed signal is listened for from the start.
    const QString sessionToken = portal.NewToken();
    portal.WatchSession(portal.SessionPath(sessionToken));
    PortalRequests::Answer answer;
    QVariantMap sessionOptions;
    sessionOptions.insert(QStringLiteral("session_handle_token"), sessionToken);
    const Step step = Request(QStringLiteral("CreateSession"), {}, sessionOptions,
                              options.callTimeout, "create a screen-cast session", answer);
    if (step != Step::GoOn) {
        return step;
    }
    portal.MoveSession(PathOf(answer.results.value(QStringLiteral("session_handle"))));
    return Step::GoOn;
}

ScreenCastPortal::Client::Step ScreenCastPortal::Client::SelectSources(
    const ScreenCastOptions& options) {
    // One monitor, without the pointer when the portal can leave it out, and permission that
    // persists, restored from the last run's token.
    QVariantMap select;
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
    if (version_ >= kVersionPersist) {
        select.insert(QStringLiteral("persist_mode"), QVariant::fromValue(kPersistUntilRevoked));
        if (!tokenFile_.empty()) {
            savedToken_ = ReadRestoreToken(tokenFile_);
        }
        if (!savedToken_.empty()) {
            select.insert(QStringLiteral("restore_token"), QString::fromStdString(savedToken_));
        }
    }
    PortalRequests::Answer answer;
    return Request(QStringLiteral("SelectSources"),
                   {QVariant::fromValue(QDBusObjectPath(portal.SessionPath()))}, select,
                   options.callTimeout, "select the screen to share", answer);
}

ScreenCastPortal::Client::Step ScreenCastPortal::Client::StartCast(
    const ScreenCastOptions& options) {
    // The portal asks the user, unless the restore token stands for their consent.
    PortalRequests::Answer answer;
    const Step step =
        Request(QStringLiteral("Start"),
                {QVariant::fromValue(QDBusObjectPath(portal.SessionPath())), QString()}, {},
                options.consentTimeout, "start sharing the screen", answer);
    if (step != Step::GoOn) {
        return step;
    }
    if (!TakeStream(answer.results)) {
        return Fail("the portal started no stream");
    }
    KeepRestoreToken(answer.results);
    return Step::GoOn;
}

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

void ScreenCastPortal::Client::KeepRestoreToken(const QVariantMap& results) {
    if (tokenFile_.empty() || version_ < kVersionPersist) {
        return;
    }
    const QString newToken = results.value(QStringLiteral("restore_token")).toString();
    if (!newToken.isEmpty()) {
        WriteRestoreToken(tokenFile_, newToken.toStdString());
    } else if (!savedToken_.empty()) {
        RemoveRestoreToken(tokenFile_);
    }
}

ScreenCastPortal::Client::Step ScreenCastPortal::Client::OpenPipeWireRemote() {
    QDBusMessage open = QDBusMessage::createMethodCall(kPortalService, kPortalObject, kScreenCast,
                                                       QStringLiteral("OpenPipeWireRemote"));
    open << QVariant::fromValue(QDBusObjectPath(portal.SessionPath())) << QVariantMap();
    QDBusMessage reply;
    std::string error;
    if (!portal.Call(open, reply, error)) {
        return Fail(error);
    }
    const auto remote = reply.arguments().isEmpty()
                            ? QDBusUnixFileDescriptor()
                            : qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().at(0));
    // Our own copy: the message's copy closes with it.
    fd = remote.isValid() ? fcntl(remote.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0) {
        return Fail("the portal gave no PipeWire connection");
    }
    return Step::GoOn;
}

void ScreenCastPortal::Client::End() {
    if (!portal.Connected()) {
        return;
    }
    portal.Disconnect();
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

int ScreenCastPortal::TakePipeWireFd() {
    return std::exchange(client_->fd, -1);
}

bool ScreenCastPortal::SessionClosed() const {
    return client_->portal.SessionClosed();
}

void ScreenCastPortal::End() {
    client_->End();
}

}  // namespace halo::linux_layer
