#include "link/serial_transport.h"

namespace halo {

namespace {

constexpr std::uint8_t kEightDataBits = 8;
constexpr std::uint32_t kReadTimeoutMs = 1000;
constexpr std::uint32_t kWriteTimeoutMs = 500;

}  // namespace

SerialTransport::SerialTransport(const D2xxApi& driver, std::uint32_t baud, std::string port)
    : driver_(driver), baud_(baud), port_(std::move(port)) {}

FtStatus SerialTransport::Open() {
    Close();
    FtStatus status = driver_.Open(0, &handle_);
    if (status != kFtOk) {
        // What stands behind the name now failed: only another device is worth an early try.
        lostIdentity_ = DeviceIdentity(port_);
        return status;
    }
    open_ = true;
    for (const FtStatus step : {driver_.SetBaudRate(handle_, baud_),
                                driver_.SetDataCharacteristics(handle_, kEightDataBits, 0, 0),
                                driver_.SetFlowControl(handle_, 0, 0, 0),
                                driver_.SetTimeouts(handle_, kReadTimeoutMs, kWriteTimeoutMs)}) {
        if (step != kFtOk && status == kFtOk) {
            status = step;
        }
    }
    return status;
}

FtStatus SerialTransport::Send(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t written = 0;
    return driver_.Write(handle_, const_cast<std::uint8_t*>(bytes),
                         static_cast<std::uint32_t>(size), &written);
}

FtStatus SerialTransport::Health() {
    std::uint32_t waiting = 0;
    const FtStatus status = open_ ? driver_.GetQueueStatus(handle_, &waiting) : kFtDeviceNotOpened;
    if (status != kFtOk) {
        lostIdentity_ = DeviceIdentity(port_);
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
    if (port_.empty()) {
        return false;
    }
    const std::uint64_t now = DeviceIdentity(port_);
    if (now == 0) {
        lostIdentity_ = 0;  // nothing there: whatever comes next is a new device
        return false;
    }
    return now != lostIdentity_;
}

const char* SerialTransport::ErrorText() {
    if (driver_.LastErrorDetail == nullptr) {
        return "";
    }
    const char* text = driver_.LastErrorDetail();
    return text == nullptr ? "" : text;
}

}  // namespace halo
