/*
 * Runs one serial link through a D2xxApi table. Open closes any earlier handle, picks a device,
 * then sets the baud rate, 8N1, no flow control and the timeouts, and can also clear RTS and DTR.
 * Send writes one whole frame, and Health polls the receive queue. When Open or Health fails, the
 * watched device's identity is stored in lostIdentity_. DeviceAppeared then reports true only for
 * a different non-zero identity, or for any device once the old one has vanished.
 */
#include "link/serial_transport.h"

#include <array>

namespace halo {

namespace {

constexpr std::uint8_t kEightDataBits = 8;
// Both timeouts are in milliseconds, as SetTimeouts takes them.
constexpr std::uint32_t kReadTimeoutMs = 1000;
constexpr std::uint32_t kWriteTimeoutMs = 500;

}  // namespace

SerialTransport::SerialTransport(const D2xxApi& driver, SerialSetup setup)
    : driver_(driver), setup_(std::move(setup)) {}

FtStatus SerialTransport::OpenDevice() {
    std::uint32_t count = 0;
    // Without a description the count stays 0 and index 0 is opened. With a description, at most
    // one listed device still opens index 0; more than one opens the device by description.
    if (!setup_.description.empty()) {
        driver_.ListDevices(&count, nullptr, kFtListNumberOnly);
    }
    if (count <= 1) {
        return driver_.Open(0, &handle_);
    }
    // The copy is cut to 49 characters, so the zero left by value-initialisation always ends the
    // string.
    std::array<char, 50> description{};
    setup_.description.copy(description.data(), description.size() - 1);
    return driver_.OpenEx(description.data(), kFtOpenByDescription, &handle_);
}

void SerialTransport::SetUp(FtStatus& status) {
    // Every step runs, in list order, even after one fails. The loop keeps only the first failing
    // status, so the caller sees the earliest cause.
    const FtStatus steps[] = {
        driver_.SetBaudRate(handle_, setup_.baud),
        driver_.SetDataCharacteristics(handle_, kEightDataBits, 0, 0),
        driver_.SetFlowControl(handle_, 0, 0, 0),
        driver_.SetTimeouts(handle_, kReadTimeoutMs, kWriteTimeoutMs),
        setup_.clearLines ? driver_.ClrRts(handle_) : kFtOk,
        setup_.clearLines ? driver_.ClrDtr(handle_) : kFtOk,
    };
    for (const FtStatus step : steps) {
        if (step != kFtOk && status == kFtOk) {
            status = step;
        }
    }
}

FtStatus SerialTransport::Open() {
    Close();
    FtStatus status = OpenDevice();
    if (status != kFtOk) {
        // What stands behind the name now failed: only another device is worth an early try.
        lostIdentity_ = DeviceIdentity(Watched());
        return status;
    }
    open_ = true;
    SetUp(status);
    return status;
}

FtStatus SerialTransport::Send(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t written = 0;
    // const_cast is needed because the table's Write takes a non-const pointer; the count of bytes
    // written is not passed on.
    return driver_.Write(handle_, const_cast<std::uint8_t*>(bytes),
                         static_cast<std::uint32_t>(size), &written);
}

FtStatus SerialTransport::Health() {
    std::uint32_t waiting = 0;
    // A port that is not open gives kFtDeviceNotOpened without calling the driver, and is recorded
    // as lost like any other failure.
    const FtStatus status = open_ ? driver_.GetQueueStatus(handle_, &waiting) : kFtDeviceNotOpened;
    if (status != kFtOk) {
        lostIdentity_ = DeviceIdentity(Watched());
    }
    return status;
}

void SerialTransport::Close() {
    if (open_) {
        driver_.Close(handle_);
        open_ = false;
    }
}

bool SerialTransport::DeviceAppeared() {
    if (Watched().empty()) {
        return false;
    }
    const std::uint64_t now = DeviceIdentity(Watched());
    if (now == 0) {
        lostIdentity_ = 0;  // nothing there: whatever comes next is a new device
        return false;
    }
    return now != lostIdentity_;
}

const char* SerialTransport::ErrorText() {
    // LastErrorDetail may be absent from the table; an absent function and a null text both give
    // an empty string.
    if (driver_.LastErrorDetail == nullptr) {
        return "";
    }
    const char* text = driver_.LastErrorDetail();
    return text == nullptr ? "" : text;
}

}  // namespace halo
