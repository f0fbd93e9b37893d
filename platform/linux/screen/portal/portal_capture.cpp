/*
 * Connects the core's screen source to the desktop portal's screen cast. StartCast has
 * ScreenCastPortal begin a session, opens the PipeWire stream on the descriptor and node it hands
 * over, and waits for the first format, whose width and height become the screen size. Ticks and
 * zone reads go straight to the stream. A cast's end is tracked in cast_: AdvanceRecovery moves
 * Running to Ending, JudgeEnding picks Restarting or Stopped, and PostRestart queues TryRestart on
 * the event loop through attempts_, which Close replaces so that queued attempts are dropped.
 * ShareAgain is the way back from Stopped or Refused.
 */
#include "platform/linux/screen/portal/portal_capture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/linux/screen/format_text.h"
#include "platform/linux/screen/portal/pipewire_daemon.h"

namespace halo::linux_layer {

namespace {

// Puts a stream failure's detail into the full text shown to the user.
std::string StreamFailureText(const std::string& detail) {
    return "Halovane cannot receive the shared screen: " + detail +
           ". Start Halovane again; if this happens again, the desktop may share the screen only "
           "in a way Halovane cannot read.";
}

}  // namespace

PortalCapture::PortalCapture(std::filesystem::path settingsFolder)
    : attempts_(std::make_unique<QObject>()) {
    options_.portal.settingsFolder = std::move(settingsFolder);
}

PortalCapture::PortalCapture(PortalCaptureOptions options)
    : options_(std::move(options)), attempts_(std::make_unique<QObject>()) {}

PortalCapture::~PortalCapture() {
    Close();
}

const char* PortalCapture::StoppedText() {
    return "The screen is no longer shared with Halovane: the sharing was stopped. Halovane goes "
           "on running but no longer changes the lights. To let the lights follow the screen "
           "again, choose \"Share the screen again\" in the menu of Halovane's icon in the "
           "notification area, or start Halovane again.";
}

void PortalCapture::Open() {
    // Closing first lets Open run again: the old session, stream, zones and recovery state go
    // before a new cast is asked for.
    Close();
    if (StartCast() == Started::Refused) {
        // The program goes on without a picture; the core tells the user.
        open_ = true;
        return;
    }
    // Reached only after StartCast saw a format with a nonzero width; after a refusal size_ stays
    // 0 x 0 until ShareAgain fills it.
    const PipeWireStream::Format format = stream_.CurrentFormat();
    size_ = {format.width, format.height};
    open_ = true;
}

PortalCapture::Started PortalCapture::StartCast() {
    // Set before asking, so a start that throws leaves Running and only a refusal below turns it
    // into Refused; TryRestart's catch then puts Restarting back.
    cast_ = Cast::Running;
    switch (portal_.Begin(options_.portal)) {
        case ScreenCastPortal::Outcome::Failed:
            throw std::runtime_error(portal_.Text());
        case ScreenCastPortal::Outcome::Refused:
            cast_ = Cast::Refused;
            refusedText_ = portal_.Text();
            return Started::Refused;
        case ScreenCastPortal::Outcome::Started:
            break;
    }
    const ScreenCastPortal::Stream info = portal_.GetStream();
    PipeWireTarget target;
    target.fd = portal_.TakePipeWireFd();
    target.nodeId = info.nodeId;
    try {
        stream_.Open(target);
    } catch (const std::exception& error) {
        // The session is ended here since its stream never opened; the stream's error becomes the
        // detail of the user's text.
        portal_.End();
        throw std::runtime_error(StreamFailureText(error.what()));
    }

    // The size comes with the first format, which the stream agrees on soon after it starts.
    // The event loop keeps running meanwhile.
    const auto deadline = Clock::now() + options_.formatTimeout;
    // Each pass waits up to 50 ms for the format, then lets Qt handle events for up to 20 ms, so
    // the portal's signals and the rest of the program keep running; the loop stops on a format,
    // an ended stream, a closed session or the deadline.
    while (!stream_.WaitForFormat(std::chrono::milliseconds(50)) && !stream_.Ended() &&
           !portal_.SessionClosed() && Clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // A width of 0 means no format came; the detail names which of the loop's other exits ended
    // the wait.
    if (stream_.CurrentFormat().width == 0) {
        std::string detail;
        if (stream_.Ended()) {
            detail = "the screen cast ended before its first picture (" + stream_.EndReason() + ")";
        } else if (portal_.SessionClosed()) {
            detail = "the portal closed the screen cast before its first picture";
        } else {
            detail = FormatText(
                "the screen cast offered no picture in a format Halovane reads (BGRx, BGRA, RGBx "
                "or RGBA in memory) within %lld seconds",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::seconds>(options_.formatTimeout)
                        .count()));
        }
        EndCast();
        throw std::runtime_error(StreamFailureText(detail));
    }
    // Every zone's next capture copies from the new stream.
    for (int zone = 0; zone < static_cast<int>(halo::ZoneCount); ++zone) {
        stream_.ForgetZone(zone);
    }
    return Started::Yes;
}

void PortalCapture::EndCast() {
    stream_.Close();
    portal_.End();
}

bool PortalCapture::IsOpen() const {
    return open_;
}

halovane::ScreenSize PortalCapture::Size() const {
    return size_;
}

void PortalCapture::PrepareZone(int zone, const halo::ZoneRect& place) {
    PrepareZoneForCore(zone, place.W, place.H, [&] {
        CheckZoneRequest(open_, "the screen is not open.", zone, place.W, place.H);
        stream_.MakeZone(zone, place);  // read afresh from the next picture
    });
}

void PortalCapture::BeginTick() {
    stream_.BeginTick();
}

void PortalCapture::EndTick() {
    stream_.EndTick();
}

halovane::ZoneCapture PortalCapture::CaptureZone(int zone) {
    const ZoneRead read = stream_.ReadZone(zone);
    if (read.pixels.rows == nullptr) {
        return kNoZonePixels;
    }
    return {read.pixels, read.changed, read.pictured};
}

void PortalCapture::Close() {
    attempts_ = std::make_unique<QObject>();  // an attempt not yet run is not run
    attemptPosted_ = false;
    EndCast();
    stream_.DropZones();
    open_ = false;
    cast_ = Cast::Running;
    refusedText_.clear();
    size_ = {0, 0};
    asleep_ = false;
    asking_ = false;
}

bool PortalCapture::CastEnded() const {
    return portal_.SessionClosed() || stream_.Ended();
}

bool PortalCapture::Lost() const {
    // Only an open source is lost; Ending and Restarting are not, since recovery is under way.
    return open_ && (cast_ == Cast::Stopped || cast_ == Cast::Refused);
}

std::string PortalCapture::LostText() const {
    if (!Lost()) {
        return {};
    }
    return cast_ == Cast::Refused ? refusedText_ : StoppedText();
}

halovane::Recovery PortalCapture::AdvanceRecovery() {
    if (!open_) {
        return halovane::Recovery::None;
    }
    if (asking_ || attemptPosted_) {
        return halovane::Recovery::InProgress;  // a tick while the portal is asked again
    }
    const Clock::time_point now = Clock::now();
    // One call can step Running to Ending to Restarting: an end seen now is judged at once, and
    // when it is judged the machine's, the first attempt is posted in the same call, since
    // nextTry_ is now.
    if (cast_ == Cast::Running && CastEnded()) {
        cast_ = Cast::Ending;
        endedAt_ = now;
    }
    if (cast_ == Cast::Ending) {
        JudgeEnding(now);
    }
    if (cast_ == Cast::Restarting) {
        PostRestart(now);
    }
    return cast_ == Cast::Ending || cast_ == Cast::Restarting ? halovane::Recovery::InProgress
                                                              : halovane::Recovery::None;
}

void PortalCapture::JudgeEnding(Clock::time_point now) {
    // The end counts as the sleep's while asleep, or when it came less than afterResume after the
    // last wake; resumedAt_ stays zero until the first Resumed. E.g. waking at 100 s and ending at
    // 104 s with afterResume 10 s gives 4 s < 10 s, so a restart.
    const bool bySleep = asleep_ || (resumedAt_ != Clock::time_point{} &&
                                     endedAt_ - resumedAt_ < options_.afterResume);
    if (stream_.DaemonGone() || bySleep) {
        std::fprintf(stderr, "halovane: the screen cast ended (%s); asking for it again.\n",
                     stream_.DaemonGone() ? "PipeWire went away" : "the machine slept");
        waitForDaemon_ = stream_.DaemonGone();
        cast_ = Cast::Restarting;
        nextTry_ = now;
        giveUpAt_ = now + options_.recoveryTime;
    } else if (now - endedAt_ >= options_.endingGrace) {
        cast_ = Cast::Stopped;
    }
}

void PortalCapture::PostRestart(Clock::time_point now) {
    if (asleep_ || now < nextTry_) {
        return;  // after the wake, or the next attempt
    }
    // The attempt may wait for the PipeWire daemon and for the desktop's answer (a dialog the
    // user answers at leisure): the event loop runs it once this tick is over.
    attemptPosted_ = true;
    // The lambda is bound to attempts_, so if Close replaces that object before the loop runs it,
    // Qt drops the call; the checks inside cover a state that changed in between.
    QTimer::singleShot(0, attempts_.get(), [this] {
        attemptPosted_ = false;
        if (open_ && cast_ == Cast::Restarting && !asleep_) {
            TryRestart();
        }
    });
}

void PortalCapture::TryRestart() {
    // A desktop asked before its PipeWire daemon is back cannot restore the cast and asks the
    // user instead.
    if (waitForDaemon_ && !PipeWireDaemonReady(std::chrono::milliseconds(250))) {
        // Still waiting for the daemon: the next try comes retryInterval later, or recovery stops
        // once giveUpAt_ has passed.
        nextTry_ = Clock::now() + options_.retryInterval;
        if (Clock::now() >= giveUpAt_) {
            std::fputs("halovane: PipeWire did not come back.\n", stderr);
            cast_ = Cast::Stopped;
        }
        return;
    }
    // The old session and stream end before a new one is asked for; asking_ keeps AdvanceRecovery
    // from acting on ticks run by StartCast's nested event loop.
    EndCast();
    asking_ = true;
    try {
        const Started started = StartCast();
        asking_ = false;
        if (started == Started::Yes) {
            std::fputs("halovane: the screen is shared again.\n", stderr);
        }
        return;  // Running, or Refused: the user was asked and declined
    } catch (const std::exception& error) {
        asking_ = false;
        if (Clock::now() >= giveUpAt_) {
            std::fprintf(stderr, "halovane: %s\n", error.what());
            cast_ = Cast::Stopped;
            return;
        }
        // Before giveUpAt_ a failed attempt puts Restarting back, since StartCast set Running, and
        // is tried again after retryInterval.
        cast_ = Cast::Restarting;
        nextTry_ = Clock::now() + options_.retryInterval;
    }
}

void PortalCapture::Suspending() {
    // Set first so that PostRestart and any queued attempt wait for the wake, and a cast that ends
    // now counts as ended by the sleep.
    asleep_ = true;
    // The producer gets every buffer back: one held over the sleep would leave it short.
    stream_.Suspend();
}

void PortalCapture::Resumed() {
    asleep_ = false;
    resumedAt_ = Clock::now();
    stream_.Resume();
}

bool PortalCapture::CanShareAgain() const {
    return Lost() && !asking_;
}

void PortalCapture::ShareAgain() {
    if (!CanShareAgain()) {
        return;
    }
    EndCast();
    asking_ = true;
    try {
        // The size is filled only while still 0 x 0, as after an Open the user refused; a size
        // already known is kept.
        if (StartCast() == Started::Yes && (size_.width == 0 || size_.height == 0)) {
            // Refused at start: the screen gets its size from the first picture shared.
            const PipeWireStream::Format format = stream_.CurrentFormat();
            size_ = {format.width, format.height};
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "halovane: %s\n", error.what());
        cast_ = Cast::Stopped;
    }
    asking_ = false;
}

}  // namespace halo::linux_layer
