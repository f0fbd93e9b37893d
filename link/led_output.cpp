/*
 * Drives one LED controller through a LedTransport and tracks whether the output is open and
 * whether it is waiting for a lost controller. With waitForController set, a failed health check,
 * or a failed open for a non-network kind, switches the output to waiting. While waiting, Health
 * retries the open on a growing delay and Write reports success without sending. Write passes FTDI
 * frames through as they are; for other kinds it expands the zones into LED colours and encodes
 * them as network packets or a serial frame.
 */
#include "link/led_output.h"

#include <algorithm>

namespace halo {

namespace {

// The waits before each new try to open a lost controller; the last one repeats.
constexpr std::chrono::milliseconds kRetryDelays[] = {std::chrono::milliseconds(500),
                                                      std::chrono::milliseconds(1000),
                                                      std::chrono::milliseconds(2000)};

// The retry number picks the delay, capped at the last entry: retries 0, 1, and 2 or more wait
// 500, 1000 and 2000 ms.
std::chrono::milliseconds RetryDelay(int retry) {
    constexpr int kLast = static_cast<int>(std::size(kRetryDelays)) - 1;
    return kRetryDelays[std::min(retry, kLast)];
}

}  // namespace

LedOutput::LedOutput(const LedOutputSetup& setup, LedTransport& transport, OutputNotices* notices,
                     Clock clock)
    : setup_(setup), transport_(transport), notices_(notices), clock_(clock) {}

void LedOutput::Tell(OutputNotices::State state, std::string_view detail) {
    if (notices_ != nullptr) {
        notices_->ControllerState(state, detail);
    }
}

FtStatus LedOutput::Open() {
    // Calling Open while already open or waiting changes nothing and reports success.
    if (open_ || waiting_) {
        return kFtOk;
    }
    const FtStatus status = transport_.Open();
    open_ = status == kFtOk;
    if (!open_ && setup_.waitForController && !IsNetworkOutput(setup_.kind)) {
        StartWaiting();
    }
    return status;
}

void LedOutput::Close() {
    // With keepOpen set, Close leaves every state as it is, including waiting.
    if (setup_.keepOpen) {
        return;
    }
    if (open_) {
        transport_.Close();
    }
    open_ = false;
    waiting_ = false;
}

FtStatus LedOutput::Health() {
    if (waiting_) {
        TryReopen();
        // While waiting, Health reports success so the caller does not treat the lost controller
        // as a new failure.
        return kFtOk;
    }
    const FtStatus status = open_ ? transport_.Health() : kFtDeviceNotOpened;
    // A closed output counts as a failed check, so with waitForController set it also starts
    // waiting.
    if (status != kFtOk && setup_.waitForController) {
        StartWaiting();
        return kFtOk;
    }
    return status;
}

void LedOutput::StartWaiting() {
    transport_.Close();
    open_ = false;
    waiting_ = true;
    retries_ = 0;
    // The first try comes after the first delay of 500 ms, unless RetryNow asked for an immediate
    // try beforehand. That request is used up here.
    nextRetry_ = retryAtOnce_ ? clock_() : clock_() + RetryDelay(retries_);
    retryAtOnce_ = false;
    Tell(OutputNotices::State::Waiting);
}

void LedOutput::RetryNow() {
    nextRetry_ = clock_();
    retryAtOnce_ = true;  // also when the loss is seen only at the next tick (after a resume)
}

void LedOutput::TryReopen() {
    // A try is skipped until its time has come, unless the transport reports that the device has
    // reappeared.
    if (clock_() < nextRetry_ && !transport_.DeviceAppeared()) {
        return;
    }
    retryAtOnce_ = false;
    if (transport_.Open() == kFtOk) {
        open_ = true;
        waiting_ = false;
        Tell(OutputNotices::State::Sending);
        return;
    }
    ++retries_;
    // Each failed try moves to the next, longer delay, up to the last one.
    nextRetry_ = clock_() + RetryDelay(retries_);
}

FtStatus LedOutput::Write(const std::uint8_t* frame, std::uint32_t count) {
    if (!open_) {
        // While waiting, frames are dropped but reported as sent.
        return waiting_ ? kFtOk : kFtDeviceNotOpened;
    }
    if (setup_.kind == ControllerKind::Ftdi) {
        return transport_.Send(frame, count);  // the FTDI controller takes the frame as it is
    }
    const std::size_t leds = FillLeds(frame, count);
    return IsNetworkOutput(setup_.kind) ? SendNetwork(leds) : SendSerial(leds);
}

std::size_t LedOutput::FillLeds(const std::uint8_t* frame, std::uint32_t count) {
    if (!setup_.everyLed) {
        return ExpandZones(frame, count, setup_.map, leds_.data());
    }
    const std::size_t leds = TotalLeds(setup_.map);
    for (std::size_t led = 0; led < leds; ++led) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            // With everyLed, every LED gets the first zone's colour from frame bytes 1 to 3, with
            // bytes past the frame end read as 0.
            leds_[3 * led + channel] = 1 + channel < count ? frame[1 + channel] : 0;
        }
    }
    return leds;
}

FtStatus LedOutput::SendNetwork(std::size_t leds) {
    const bool ddp = setup_.kind == ControllerKind::Ddp;
    const std::size_t packets = ddp ? DdpPacketCount(leds) : WledPacketCount(leds);
    for (std::size_t index = 0; index < packets; ++index) {
        FtStatus status = kFtOk;
        if (ddp) {
            // The DDP sequence advances for each packet, not once per frame.
            sequence_ = NextDdpSequence(sequence_);
            const std::size_t size =
                WriteDdpPacket(leds_.data(), leds, index, sequence_, ddpPacket_);
            status = transport_.Send(ddpPacket_.data(), size);
        } else {
            const std::size_t size = WriteWledPacket(leds_.data(), leds, index, wledPacket_);
            status = transport_.Send(wledPacket_.data(), size);
        }
        if (status != kFtOk) {
            // Told once; the rest of this frame is dropped and the next tick tries again.
            if (!refusedShown_) {
                refusedShown_ = true;
                Tell(OutputNotices::State::Refused, transport_.ErrorText());
            }
            break;
        }
    }
    // The result is always kFtOk: a failed send only raises the notice above.
    return kFtOk;
}

FtStatus LedOutput::SendSerial(std::size_t leds) {
    const std::size_t size = setup_.kind == ControllerKind::Awa
                                 ? WriteAwaFrame(leds_.data(), leds, serialFrame_.data())
                                 : WriteAdalightFrame(leds_.data(), leds, serialFrame_.data());
    // An encoded size of 0 sends nothing and counts as success.
    return size == 0 ? kFtOk : transport_.Send(serialFrame_.data(), size);
}

}  // namespace halo
