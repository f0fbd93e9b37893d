/*
 * Implements opening, zone capture, tick hooks and closing of the wlroots screencopy source on top
 * of the shared Impl state. Open connects, binds the globals, chooses the output and waits for one
 * whole copy; FinishOpening then fixes Size() from that copy, starts the change tracker and lists
 * the next frame and a damage probe. Any failure while opening closes everything before throwing,
 * so the object is left closed. After that, ticks and the event loop only forward to Impl without
 * waiting. CaptureZone copies a zone out of the newest slot only when the tracker says its
 * rectangle changed.
 */
#include "platform/linux/screen/wlroots/wlr_screencopy_capture.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/screen/format_text.h"
#include "platform/linux/screen/unknown_monitor.h"
#include "platform/linux/screen/wlroots/wlr_screencopy_impl.h"

namespace halo::linux_layer {

// Fills the zone's image from its place in the newest whole copy, or black when the connection is
// lost or no copy exists, then records the copy with the tracker and counts it.
void WlrScreencopyCapture::Impl::CopyZone(int number) {
    Zone& zone = zones[static_cast<std::size_t>(number)];
    const halo::ZoneRect place = changes.Place(number);
    DeliveredBuffer buffer;  // black once the compositor is gone
    bool swap = false;
    // current is checked before it indexes slots; with no picture the default buffer is used,
    // which gives black.
    if (!connectionLost && current >= 0) {
        const Slot& slot = slots[static_cast<std::size_t>(current)];
        buffer = {slot.pixels, slot.width, slot.height, slot.stride, currentInverted};
        // The zone image is always Bgrx32, so red-first formats (XBGR/ABGR) need red and blue
        // swapped; blue-first ones are copied as they lie.
        swap = OrderOf(slot.format) == ByteOrder::RedFirst;
    }
    CopySeenRectangle(buffer, currentTransform, swap, place.X, place.Y,
                      {zone.pixels.get(), zone.width, zone.height});
    // The second argument is false when the black fallback was written instead of compositor
    // pixels.
    changes.ZoneCopied(number, !connectionLost);
    ++counts.zoneCopies;
}

WlrScreencopyCapture::WlrScreencopyCapture(WlrScreencopyOptions options)
    : options_(std::move(options)), impl_(std::make_unique<Impl>()) {}

WlrScreencopyCapture::~WlrScreencopyCapture() {
    Close();
}

void WlrScreencopyCapture::Open() {
    Open(options_);
}

// Lists a frame, waits until its buffer kinds are listed, sends a copy without damage and waits
// for it to be ready. Each wait is bounded by waitLimitMs.
std::string WlrScreencopyCapture::Impl::TakeFirstCopy() {
    RequestFrame();
    if (listing < 0) {
        // Nothing was asked for: the connection broke or the output went away meanwhile.
        return outputRemoved ? "The monitor " + output->name + " was disconnected."
                             : "The Wayland compositor closed the connection.";
    }
    Wait wait = WaitFor([this] {
        const ScreencopyFrame& frame = frames[static_cast<std::size_t>(listing)];
        return frame.listed || frame.failed;
    });
    if (wait == Wait::Done && StartCopy(false)) {
        wait = WaitFor([this] {
            const ScreencopyFrame& frame = frames[static_cast<std::size_t>(copying)];
            return frame.ready || frame.failed;
        });
        // No zone exists yet, because Open closed first, so this damage verdict has nothing to
        // reach.
        bool touchedZones = false;
        if (wait == Wait::Done) {
            TakeCopy(touchedZones);
        }
    }
    // Success is judged by whether a slot holds a picture, not by the wait. Otherwise the text is
    // the timeout or the problem set by the step that failed.
    if (current >= 0) {
        return {};
    }
    return wait == Wait::TimedOut
               ? FormatText("The compositor did not copy the screen within %d ms.", waitLimitMs)
               : problem;
}

// Called only after TakeFirstCopy returned empty, so current indexes a slot that holds a picture.
void WlrScreencopyCapture::Impl::FinishOpening() {
    const Slot& first = slots[static_cast<std::size_t>(current)];
    // A quarter-turned output swaps the sides: a 1920 x 1080 buffer with a 90° transform opens as
    // 1080 x 1920.
    const SeenSize seen = SeenPictureSize(first.width, first.height, currentTransform);
    openedSize = {seen.width, seen.height};
    output->relaid = false;  // its first mode and transform came before the first copy
    opened = true;
    // Damage probes need copies with damage; the first answer tells whether they can be used.
    changes.Start(managerVersion >= 2);
    // Listed now, so that the first tick can send its copy request.
    RequestFrame();
    RequestProbe();
    // EAGAIN only means the socket is full and the requests stay queued; any other failure is a
    // lost connection.
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        MarkLost();
    }
}

void WlrScreencopyCapture::Open(const WlrScreencopyOptions& options) {
    Close();
    Impl& impl = *impl_;
    impl.Connect(options);
    // Each branch either sets a user text or throws the specific exception. The first copy is
    // tried only while text is still empty.
    const bool answered = impl.LearnGlobalsAndOutputs();
    std::string text;
    if (!answered) {
        text = FormatText("The Wayland compositor \"%s\" did not answer within %d ms.",
                          impl.displayName.c_str(), impl.waitLimitMs);
    } else if (impl.manager == nullptr) {
        // Closed before throwing so that a failed Open releases the connection it made.
        Close();
        throw ScreencopyNotOffered(
            "The Wayland compositor does not offer wlroots screen copies "
            "(zwlr_screencopy_manager_v1).");
    } else if (impl.shm == nullptr) {
        text = "The Wayland compositor offers no shared memory (wl_shm) for screen copies.";
    } else {
        impl.ChooseOutput(options.outputName);
        if (impl.output == nullptr && !impl.unknownWanted.empty()) {
            // Moved out first, because Close resets the whole Impl and would clear them.
            std::vector<std::string> names = std::move(impl.outputNames);
            std::string wanted = std::move(impl.unknownWanted);
            Close();
            throw UnknownMonitor(std::move(wanted), std::move(names));
        }
        if (impl.output == nullptr) {
            text = impl.problem;
        }
    }
    // The first copy, whole and waited for: it tells the picture's size.
    if (text.empty()) {
        text = impl.TakeFirstCopy();
    }
    if (!text.empty()) {
        Close();
        throw std::runtime_error(text);
    }
    impl.FinishOpening();
}

// Stays true after the connection is lost, until Close drops the display.
bool WlrScreencopyCapture::IsOpen() const {
    return impl_->display != nullptr;
}

bool WlrScreencopyCapture::ConnectionLost() const {
    return impl_->connectionLost;
}

std::string WlrScreencopyCapture::OutputName() const {
    return impl_->output != nullptr ? impl_->output->name : std::string();
}

// Fixed when the source was opened; later mode or transform changes of the output do not change
// it.
halovane::ScreenSize WlrScreencopyCapture::Size() const {
    return impl_->openedSize;
}

WlrScreencopyCapture::Counts WlrScreencopyCapture::GetCounts() const {
    return impl_->counts;
}

bool WlrScreencopyCapture::ProbesDamage() const {
    return impl_->changes.Learns() == Impl::Learning::FromProbes;
}

bool WlrScreencopyCapture::Lost() const {
    return impl_->outputRemoved || impl_->connectionLost;
}

// A removed output is reported ahead of a lost connection when both are set.
std::string WlrScreencopyCapture::LostText() const {
    const Impl& impl = *impl_;
    if (impl.outputRemoved) {
        return FormatText("The monitor %s was disconnected.", OutputName().c_str());
    }
    if (impl.connectionLost) {
        return FormatText("Halovane lost the connection to the Wayland compositor \"%s\".",
                          impl.displayName.c_str());
    }
    return {};
}

void WlrScreencopyCapture::PrepareZone(int zone, const halo::ZoneRect& place) {
    Impl& impl = *impl_;
    // The lambda checks the connection, makes the zone's black image and tells the tracker the
    // zone's rectangle.
    PrepareZoneForCore(zone, place.W, place.H, [&] {
        CheckZoneRequest(impl.display != nullptr, "the Wayland compositor is not connected.", zone,
                         place.W, place.H);
        impl.zones[static_cast<std::size_t>(zone)].Make(zone, place.W, place.H);
        impl.changes.ZoneMade(zone, place);
    });
}

void WlrScreencopyCapture::BeginTick() {
    if (impl_->display != nullptr) {
        impl_->Pump();
    }
}

int WlrScreencopyCapture::WatchFd() const {
    const Impl& impl = *impl_;
    // Also -1 once the connection is lost, so the loop stops watching a dead socket.
    return impl.display != nullptr && !impl.connectionLost ? wl_display_get_fd(impl.display) : -1;
}

bool WlrScreencopyCapture::WatchUntilNextTick() {
    return impl_->WantsWatch();
}

WatchNews WlrScreencopyCapture::WatchedFdReadable() {
    return impl_->display != nullptr ? impl_->TakeNewsBetweenTicks() : WatchNews::Nothing;
}

void WlrScreencopyCapture::TickPeriodIs(int periodMs) {
    // A negative period is clamped to zero, which means whole copies are not spaced apart.
    impl_->copyPeriod = std::chrono::milliseconds(std::max(periodMs, 0));
}

int WlrScreencopyCapture::MsUntilCall() const {
    return impl_->MsUntilCopyMayGo();
}

WatchNews WlrScreencopyCapture::CallTimeCame() {
    // The same as news on the connection: the wanted copy is asked now that it may go.
    return WatchedFdReadable();
}

halovane::ZoneCapture WlrScreencopyCapture::CaptureZone(int zone) {
    Impl& impl = *impl_;
    // A zone number out of range, or a zone never made, gives the block without pixels.
    if (!IsZoneNumber(zone) || impl.zones[static_cast<std::size_t>(zone)].pixels == nullptr) {
        return kNoZonePixels;
    }
    Impl::Zone& entry = impl.zones[static_cast<std::size_t>(zone)];
    halovane::ZoneCapture capture = entry.Block();
    // Unchanged zones skip the copy: their image still holds what the last capture returned.
    if (impl.changes.ZoneUnchanged(zone)) {
        capture.changed = false;  // the same pixels as at its last capture
    } else {
        impl.CopyZone(zone);
    }
    return capture;
}

void WlrScreencopyCapture::Close() {
    Impl& impl = *impl_;
    if (impl.display == nullptr) {
        return;
    }
    // Frames and probes are destroyed before the buffers they copy into are released.
    impl.DropFrame(impl.copying);
    impl.DropFrame(impl.listing);
    for (Impl::ScreencopyFrame& probe : impl.probes) {
        Impl::DestroyFrame(probe);
    }
    for (Impl::Slot& slot : impl.slots) {
        impl.ReleaseSlot(slot);
    }
    for (Impl::Slot& slot : impl.probeSlots) {
        impl.ReleaseSlot(slot);
    }
    for (Impl::Zone& zone : impl.zones) {
        zone = Impl::Zone{};
    }
    impl.changes.ForgetZones();
    for (auto& output : impl.outputs) {
        ReleaseOutput(*output);
    }
    if (impl.xdgManager != nullptr) {
        zxdg_output_manager_v1_destroy(impl.xdgManager);
    }
    if (impl.manager != nullptr) {
        zwlr_screencopy_manager_v1_destroy(impl.manager);
    }
    if (impl.shm != nullptr) {
        wl_shm_destroy(impl.shm);
    }
    if (impl.registry != nullptr) {
        wl_registry_destroy(impl.registry);
    }
    // Flushed so the destroy requests queued above reach the compositor before the disconnect.
    wl_display_flush(impl.display);
    wl_display_disconnect(impl.display);
    // Resets every field to its default (current -1, opened false, no zones), so a later Open
    // starts from nothing.
    impl = Impl{};
}

}  // namespace halo::linux_layer
