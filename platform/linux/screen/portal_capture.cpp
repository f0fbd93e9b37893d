/*
 * Opens a screen source in three stages: it asks the portal for a cast, hands the PipeWire
 * descriptor and node to the stream, then pumps Qt events until the stream's first format gives
 * the size. Open must succeed before PrepareZone, since zones are checked against open_. Each zone
 * owns an image buffer into which CaptureZone copies from the stream. Close resets the stream, the
 * portal, the zones and all flags, and Lost() then reads false.
 */
#include "platform/linux/screen/portal_capture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/linux/screen/format_text.h"

namespace halo::linux_layer {

namespace {

std::string StreamFailureText(const std::string& detail) {
    return "Halovane cannot receive the shared screen: " + detail +
           ". Start Halovane again; if this happens again, the desktop may share the screen only "
           "in a way Halovane cannot read.";
}

}  // namespace

PortalCapture::PortalCapture(std::filesystem::path settingsFolder) {
    options_.portal.settingsFolder = std::move(settingsFolder);
}

PortalCapture::PortalCapture(PortalCaptureOptions options) : options_(std::move(options)) {}

PortalCapture::~PortalCapture() {
    Close();
}

const char* PortalCapture::StoppedText() {
    return "The screen is no longer shared with Halovane: the sharing was stopped. Halovane goes "
           "on running but no longer changes the lights. To let the lights follow the screen "
           "again, end Halovane, start it again and allow it to share the whole screen.";
}

void PortalCapture::Open() {
    // Reopening first drops the earlier stream, portal session, zone images and refusal state.
    Close();
    switch (portal_.Begin(options_.portal)) {
        case ScreenCastPortal::Outcome::Failed:
            throw std::runtime_error(portal_.Text());
        case ScreenCastPortal::Outcome::Refused:
            // The program goes on without a picture; the core tells the user.
            open_ = true;
            refused_ = true;
            refusedText_ = portal_.Text();
            return;
        case ScreenCastPortal::Outcome::Started:
            break;
    }
    const ScreenCastPortal::Stream info = portal_.GetStream();
    PipeWireTarget target;
    // Taking the descriptor leaves the portal's copy at -1, so portal_.End() no longer closes it;
    // the stream holds it instead.
    target.fd = portal_.TakePipeWireFd();
    target.nodeId = info.nodeId;
    try {
        stream_.Open(target);
    } catch (const std::exception& error) {
        // The session is ended before rethrowing, so no half-open cast remains.
        portal_.End();
        throw std::runtime_error(StreamFailureText(error.what()));
    }

    // The size comes with the first format, which the stream agrees on soon after it starts.
    // The event loop keeps running meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + options_.formatTimeout;
    // Each round waits up to 50 ms for a format, then handles Qt events for up to 20 ms, so the
    // portal's Closed signal can arrive. The loop ends on a format, an ended stream, a closed
    // session or the deadline, which is 10 s by default.
    while (!stream_.WaitForFormat(std::chrono::milliseconds(50)) && !stream_.Ended() &&
           !portal_.SessionClosed() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const PipeWireStream::Format format = stream_.CurrentFormat();
    // A width of 0 means no format came. The cause is checked in order: stream ended, session
    // closed, then timeout.
    if (format.width == 0) {
        std::string detail;
        if (stream_.Ended()) {
            detail = "the screen cast ended before its first picture (" + stream_.EndReason() + ")";
        } else if (portal_.SessionClosed()) {
            detail = "the portal closed the screen cast before its first picture";
        } else {
            // The seconds are truncated, so a 1500 ms timeout reads "within 1 seconds".
            detail = FormatText(
                "the screen cast offered no picture in a format Halovane reads (BGRx, BGRA, RGBx "
                "or RGBA in memory) within %lld seconds",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::seconds>(options_.formatTimeout)
                        .count()));
        }
        // Close before throwing releases the stream and the portal session.
        Close();
        throw std::runtime_error(StreamFailureText(detail));
    }
    // The size comes from the negotiated format, not the size the portal reported.
    size_ = {format.width, format.height};
    open_ = true;
}

bool PortalCapture::IsOpen() const {
    return open_;
}

halovane::ScreenSize PortalCapture::Size() const {
    return size_;
}

void PortalCapture::PrepareZone(int zone, std::uint16_t width, std::uint16_t height) {
    PrepareZoneForCore(zone, width, height, [&] {
        CheckZoneRequest(open_, "the screen is not open.", zone, width, height);
        zones_[zone].Make(zone, width, height);
        stream_.ForgetZone(zone);  // a new, black image: the next capture copies
    });
}

halovane::ZoneCapture PortalCapture::CaptureZone(int zone, std::uint16_t x, std::uint16_t y) {
    // An unknown zone number, or a zone never prepared, gives kNoZonePixels.
    if (!IsZoneNumber(zone) || !zones_[zone].pixels) {
        return kNoZonePixels;
    }
    // The zone's image keeps its last pixels when the stream knows they still hold.
    const ZoneImage& entry = zones_[zone];
    // CopyZone writes into the zone's own buffer and returns false when the pixels still hold.
    const bool changed =
        stream_.CopyZone(zone, x, y, entry.width, entry.height, entry.pixels.get(), entry.Stride());
    return {entry.Block().pixels, changed};
}

void PortalCapture::Close() {
    stream_.Close();
    portal_.End();
    for (ZoneImage& zone : zones_) {
        zone = ZoneImage{};
    }
    open_ = false;
    refused_ = false;
    refusedText_.clear();
    size_ = {0, 0};
}

bool PortalCapture::Lost() const {
    // A closed source is never lost; refusal, a closed session or an ended stream count only while
    // open.
    return open_ && (refused_ || portal_.SessionClosed() || stream_.Ended());
}

std::string PortalCapture::LostText() const {
    if (!Lost()) {
        return {};
    }
    return refused_ ? refusedText_ : StoppedText();
}

}  // namespace halo::linux_layer
