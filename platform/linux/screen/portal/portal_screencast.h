#pragma once
// Asks the desktop portal (org.freedesktop.portal.ScreenCast on the session D-Bus) for a screen
// cast of one monitor and for the PipeWire connection that carries it.
//
// The four steps, CreateSession, SelectSources, Start and OpenPipeWireRemote, run one after the
// other inside Begin. Each of the first three answers later through the Response signal of a
// request object, whose path the program works out beforehand and listens on before calling, so
// that no answer is missed (portal_requests.h). Start usually shows the user a dialog that asks for
// consent; while any answer is awaited, Begin runs a nested Qt event loop, so the program keeps
// handling its events, and gives up after a bounded time. The portal's restore token is kept in the
// settings folder (file portal_restore_token, mode 0600, replaced atomically;
// portal_restore_token.h) so that the next run can skip the dialog.
//
// A QCoreApplication (or QApplication) must exist. No Qt header is included here.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace halo::linux_layer {

struct ScreenCastOptions {
    // The folder that holds the program's config.txt, where the restore token is kept; empty:
    // no token is read or written.
    std::filesystem::path settingsFolder;
    // The bus to use; empty: $DBUS_SESSION_BUS_ADDRESS, else the session bus as Qt finds it.
    std::string busAddress;
    // The longest wait for the bus's reply to a call, and for the answers of CreateSession and
    // SelectSources, which need no user.
    std::chrono::milliseconds callTimeout = std::chrono::seconds(30);
    // The longest wait for the answer of Start, which may wait for the user's consent.
    std::chrono::milliseconds consentTimeout = std::chrono::minutes(10);
};

class ScreenCastPortal {
  public:
    // The name of the restore token's file in the settings folder.
    static constexpr const char* kRestoreTokenFile = "portal_restore_token";

    enum class Outcome {
        Started,  // a stream exists: see Stream() and TakePipeWireFd()
        Refused,  // the user declined to share the screen (response 1)
        Failed,   // anything else: no portal, a failed step, no answer in time
    };

    struct Stream {
        std::uint32_t nodeId = 0;
        // The size the portal reports (compositor coordinates); 0 when it gave none.
        std::int32_t width = 0;
        std::int32_t height = 0;
    };

    ScreenCastPortal();
    ~ScreenCastPortal();  // End()
    ScreenCastPortal(const ScreenCastPortal&) = delete;
    ScreenCastPortal& operator=(const ScreenCastPortal&) = delete;

    // Runs the four steps. Beginning again ends the earlier session first.
    Outcome Begin(const ScreenCastOptions& options);
    // For Refused and Failed: the text for the user, saying what went wrong and what to do.
    const std::string& Text() const;
    // For Started: the stream the portal gave (the first when it gave several).
    Stream GetStream() const;
    // For Started: the PipeWire connection, once; the caller closes it. -1 when taken.
    int TakePipeWireFd();

    // True once the portal closed the started session (the user stopped sharing, or the
    // compositor ended it). A portal that leaves the bus does not count: the stream may go on.
    bool SessionClosed() const;

    // Closes the session (when the portal still has it) and the bus connection. Harmless when
    // nothing was begun.
    void End();

    class Client;  // the QObject behind it

  private:
    std::unique_ptr<Client> client_;
};

}  // namespace halo::linux_layer
