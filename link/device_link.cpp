/*
 * Drives the FTDI controller through a D2xxApi table. Each wrapper calls one driver function on
 * DeviceHandle with public fields the caller sets (DeviceIndex, PortParams, FrameBuffer). Its
 * status goes through Checked, which shows an error box for anything but kFtOk and returns the
 * status unchanged. OpenAtStartup counts devices and opens one, and only on success runs the setup
 * sequence. The setup sends PortParams as they stand; its steps' statuses are not looked at, and a
 * failing step shows only its box.
 */
#include "link/device_link.h"

#include <algorithm>

namespace halo {

namespace {

// The reason appended to the report name for the statuses the box explains.
std::string_view ReasonFor(FtStatus status) {
    // A status not listed here, such as 7, gets no reason.
    switch (status) {
        case kFtInvalidHandle:
            return " - Invalid Handle...";
        case kFtDeviceNotFound:
            return " - Device Not Found....";
        case kFtDeviceNotOpened:
            return " - Device Not Opened...";
        case kFtIoError:
            return " - General IO Error...";
        case kFtInsufficientResources:
            return " - Insufficient Resources...";
        case kFtInvalidParameter:
            return " - Invalid Parameter ...";
        default:
            return {};
    }
}

constexpr std::uint32_t kSetupReadTimeoutMs = 1000;
constexpr std::uint32_t kSetupWriteTimeoutMs = 500;

}  // namespace

DeviceLink::DeviceLink(const D2xxApi& api, MessageDialogs& dialogs)
    : api_(api), dialogs_(dialogs) {}

FtStatus DeviceLink::Checked(std::string_view reportName, FtStatus status) {
    if (status != kFtOk) {
        ReportStatus(reportName, status);
    }
    return status;
}

void DeviceLink::ReportStatus(std::string_view reportName, FtStatus status) {
    const std::string_view reason = ReasonFor(status);
    // With no reason, the box has empty text and the driver's detail is not read.
    if (reason.empty()) {
        dialogs_.ShowError("Error", {});
        return;
    }
    // The driver's own words for the failure, when it has them, go on a second line.
    std::string_view detail;
    if (api_.LastErrorDetail != nullptr) {
        if (const char* text = api_.LastErrorDetail(); text != nullptr) {
            detail = text;
        }
    }
    // Composed in place: a failing call inside a frame tick allocates nothing either.
    std::array<char, 1024> text{};
    // The name is cut so the reason always fits whole. Detail follows only if room is left. For
    // example, a 10-character name plus a 21-character reason puts the newline at 31 and leaves up
    // to 992 characters of detail.
    const std::size_t nameLength = std::min(reportName.size(), text.size() - reason.size());
    std::copy_n(reportName.data(), nameLength, text.data());
    std::copy(reason.begin(), reason.end(), text.data() + nameLength);
    std::size_t length = nameLength + reason.size();
    if (!detail.empty() && length < text.size()) {
        text[length++] = '\n';
        const std::size_t detailLength = std::min(detail.size(), text.size() - length);
        std::copy_n(detail.data(), detailLength, text.data() + length);
        length += detailLength;
    }
    dialogs_.ShowError("Error", std::string_view(text.data(), length));
}

FtStatus DeviceLink::GetDeviceCount() {
    // With kFtListNumberOnly, the driver writes the count into DeviceCount through the first
    // argument.
    return Checked("GetFTDeviceCount", api_.ListDevices(&DeviceCount, nullptr, kFtListNumberOnly));
}

FtStatus DeviceLink::OpenByIndex() {
    return Checked("FT_Open", api_.Open(DeviceIndex, &DeviceHandle));
}

FtStatus DeviceLink::OpenByDescription(std::string_view description) {
    // The description is cut one short of the buffer so the terminator OpenEx reads always fits.
    const std::size_t length = std::min(description.size(), DescriptionBuffer.size() - 1);
    std::copy_n(description.data(), length, DescriptionBuffer.data());
    DescriptionBuffer[length] = '\0';
    return Checked("Open_USB_Device_By_Device_Description",
                   api_.OpenEx(DescriptionBuffer.data(), kFtOpenByDescription, &DeviceHandle));
}

FtStatus DeviceLink::SetBaudRate() {
    return Checked("FT_SetBaudRate", api_.SetBaudRate(DeviceHandle, PortParams.BaudRate));
}

FtStatus DeviceLink::SetDataCharacteristics() {
    return Checked("FT_SetDataCharacteristics",
                   api_.SetDataCharacteristics(DeviceHandle, PortParams.WordLength,
                                               PortParams.StopBits, PortParams.Parity));
}

FtStatus DeviceLink::SetFlowControl() {
    return Checked("FT_SetFlowControl",
                   api_.SetFlowControl(DeviceHandle, PortParams.FlowControl, PortParams.XonChar,
                                       PortParams.XoffChar));
}

FtStatus DeviceLink::SetTimeouts(std::uint32_t readTimeout, std::uint32_t writeTimeout) {
    return Checked("FT_SetTimeouts", api_.SetTimeouts(DeviceHandle, readTimeout, writeTimeout));
}

FtStatus DeviceLink::ClearRts() {
    return Checked("FT_ClrRTS", api_.ClrRts(DeviceHandle));
}

FtStatus DeviceLink::ClearDtr() {
    return Checked("FT_ClrDTR", api_.ClrDtr(DeviceHandle));
}

FtStatus DeviceLink::GetQueueStatus() {
    std::uint32_t rxBytes = 0;
    // The receive count is thrown away; only the status matters.
    return Checked("FT_GetQueueStatus", api_.GetQueueStatus(DeviceHandle, &rxBytes));
}

std::uint32_t DeviceLink::WriteBuffer(std::uint32_t count) {
    // A count beyond the buffer would make the driver read past its end.
    const auto bytes = static_cast<std::uint32_t>(std::min<std::size_t>(count, FrameBuffer.size()));
    // This starts at 0, so a driver that leaves the count unset reports nothing written. The
    // return is the count, and a failure shows only in its box.
    std::uint32_t written = 0;
    Checked("FT_Write", api_.Write(DeviceHandle, FrameBuffer.data(), bytes, &written));
    return written;
}

FtStatus DeviceLink::CloseDevice() {
    return Checked("FT_Close", api_.Close(DeviceHandle));
}

void DeviceLink::RunSetupSequence() {
    SetBaudRate();
    SetDataCharacteristics();
    SetFlowControl();
    // Reads wait up to 1000 ms, and a write up to 500 ms.
    SetTimeouts(kSetupReadTimeoutMs, kSetupWriteTimeoutMs);
    ClearRts();
    ClearDtr();
}

void DeviceLink::SetHalovanePortParams() {
    PortParams.BaudRate = 115200;
    PortParams.WordLength = 8;
    PortParams.StopBits = 0;
    PortParams.Parity = 0;
    PortParams.FlowControl = 0;
    PortParams.XonChar = 0;
    PortParams.XoffChar = 0;
}

// Unlike the Halovane setup, this leaves XonChar and XoffChar as they were.
void DeviceLink::SetTintcheckPortParams() {
    PortParams.BaudRate = 115200;
    PortParams.WordLength = 8;
    PortParams.StopBits = 0;
    PortParams.Parity = 0;
    PortParams.FlowControl = 0;
}

FtStatus DeviceLink::OpenAtStartup(std::string_view description) {
    GetDeviceCount();  // its status is not looked at: DeviceCount decides either way
    // With zero or one device, it opens DeviceIndex. With more, the description picks the device.
    const FtStatus status = DeviceCount <= 1 ? OpenByIndex() : OpenByDescription(description);
    if (status == kFtOk) {
        RunSetupSequence();
    }
    return status;
}

}  // namespace halo
