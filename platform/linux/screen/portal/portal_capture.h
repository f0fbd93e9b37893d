#pragma once
// Reads the screen through the desktop portal's screen cast (GNOME, KDE and other Wayland
// desktops): the portal asks the user which screen to share (once; the permission is kept in the
// settings folder) and hands over a PipeWire stream of it, whose newest picture each tick reads
// without waiting for one.
//
// A tick's zones are read where they lie in the stream's pinned picture (halo::PixelFormat::Bgrx32
// or Rgbx32 rows, as the stream orders them); a zone reaching past the picture's edge is copied
// into its own image, the part outside black. The screen size is the stream's. Until a cast's
// first picture comes, every zone's capture says it has no picture (`pictured` false), and the
// core sends no frame. A zone the stream's damage left alone since its previous capture, or one
// captured while no new picture came, is given with `changed` false. Over a sleep no buffer is
// held: the zones keep their rectangles of the newest picture in their own images.
//
// When the user declines to share the screen, or later stops sharing it, the source reports
// Lost() with a text for the user, and the core sends no frames; ShareAgain() then asks the
// portal again (with the restore token, so usually without a dialog).
//
// A cast that ends for a reason of the machine's rather than the user's comes back by itself:
// when the PipeWire daemon went away (a restart, as an update does it), or when the cast ended
// while the machine slept or just after it woke. The source then opens a new session with the
// restore token, retrying for a while; meanwhile AdvanceRecovery() says InProgress and no frames
// go out. Each attempt runs from the event loop after a tick, never inside one. A desktop that
// asks the user again (the token was refused) shows its dialog once; a refusal there, or no
// cast within the retry time, is a loss as above.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "halovane/colour_pipeline.h"
#include "halovane/screen_capture.h"
#include "halovane/screen_recovery.h"
#include "halovane/zone_layout.h"
#include "platform/linux/screen/portal/pipewire_stream.h"
#include "platform/linux/screen/portal/portal_screencast.h"
#include "platform/linux/screen/zone_image.h"

class QObject;

namespace halo::linux_layer {

struct PortalCaptureOptions {
    ScreenCastOptions portal;
    // The longest wait for the stream's format after the portal started it.
    std::chrono::milliseconds formatTimeout = std::chrono::seconds(10);
    // How long after a cast ended the source waits to learn whether PipeWire went away (the
    // portal may say the session closed before the stream notices the daemon is gone).
    std::chrono::milliseconds endingGrace = std::chrono::seconds(1);
    // A cast that ends this soon after the machine woke counts as ended by the sleep.
    std::chrono::milliseconds afterResume = std::chrono::seconds(10);
    // Between attempts at a new cast, and how long they go on before the source gives up.
    std::chrono::milliseconds retryInterval = std::chrono::milliseconds(500);
    std::chrono::milliseconds recoveryTime = std::chrono::seconds(30);
};

class PortalCapture final : public halovane::ScreenCapture, public halovane::ScreenRecovery {
  public:
    // `settingsFolder`: the folder of the program's config.txt, where the portal's restore token
    // is kept.
    explicit PortalCapture(std::filesystem::path settingsFolder);
    explicit PortalCapture(PortalCaptureOptions options);
    ~PortalCapture() override;  // Close()
    PortalCapture(const PortalCapture&) = delete;
    PortalCapture& operator=(const PortalCapture&) = delete;

    // The text shown when the user stopped sharing the screen.
    static const char* StoppedText();

    // Asks the portal for the screen and waits (running the Qt event loop) for the user's
    // consent and the stream's first format. Throws std::runtime_error with a text for the user
    // when the portal or PipeWire fails. When the user declines, the source opens without a
    // picture: Lost() is true, the size 0 x 0.
    void Open() override;
    bool IsOpen() const override;
    halovane::ScreenSize Size() const override;
    void PrepareZone(int zone, const halo::ZoneRect& place) override;
    // Pins the stream's newest picture: every zone of the tick is read from it, where it lies.
    void BeginTick() override;
    void EndTick() override;
    halovane::ZoneCapture CaptureZone(int zone) override;
    void Close() override;

    bool Lost() const override;
    std::string LostText() const override;
    halovane::Recovery AdvanceRecovery() override;
    void Suspending() override;
    void Resumed() override;
    bool CanShareAgain() const override;
    void ShareAgain() override;

    // The stream behind the source, for tests.
    const PipeWireStream& Stream() const { return stream_; }

  private:
    using Clock = std::chrono::steady_clock;

    // Where the cast stands.
    enum class Cast {
        Running,     // a stream is read (or the portal's answer is awaited in Open)
        Ending,      // it ended a moment ago: waiting to learn why
        Restarting,  // it ended for the machine's reasons: a new one is being asked for
        Stopped,     // the user or the desktop ended it: lost until shared again
        Refused,     // the user declined to share: lost until shared again
    };

    // Asks the portal for a cast and opens its stream, waiting (bounded) for its first
    // format; the zones' pictures stay. Throws std::runtime_error with the user's text when
    // it fails; Refused when the user declined.
    enum class Started { Yes, Refused };
    Started StartCast();
    // Ends the portal's session and the stream, keeping the zones' pictures.
    void EndCast();
    // Decides, once the cast ended, whether it comes back by itself.
    void JudgeEnding(Clock::time_point now);
    // Has the event loop run the next attempt at a new cast, when it is due, after this tick.
    void PostRestart(Clock::time_point now);
    // One attempt at a new cast while Restarting (from the event loop, outside any tick).
    void TryRestart();
    bool CastEnded() const;

    PortalCaptureOptions options_;
    ScreenCastPortal portal_;
    PipeWireStream stream_;
    bool open_ = false;
    Cast cast_ = Cast::Running;
    std::string refusedText_;
    halovane::ScreenSize size_{0, 0};
    // Sleep, and the times that decide whether a cast's end was the machine's.
    bool asleep_ = false;
    Clock::time_point resumedAt_{};
    Clock::time_point endedAt_{};
    Clock::time_point nextTry_{};
    Clock::time_point giveUpAt_{};
    // A new cast is being asked for (the event loop runs meanwhile, and ticks with it).
    bool asking_ = false;
    // An attempt waits for the event loop to run it; the attempts' object ends those not run
    // when the source goes.
    bool attemptPosted_ = false;
    std::unique_ptr<QObject> attempts_;
    // The cast ended with the PipeWire daemon: the next one is asked for once it is back.
    bool waitForDaemon_ = false;
};

}  // namespace halo::linux_layer
