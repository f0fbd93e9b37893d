#pragma once
// The link to the LED controller's FTDI device: the program-wide link state and one
// operation per driver call. Every operation takes its inputs from the link state, calls its
// driver function once and, when the driver answers with a non-zero status, shows an error
// box before it returns that status. The callers decide the order of the calls.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/message_dialogs.h"
#include "link/d2xx_api.h"
#include "link/port_params.h"

namespace halo {

class DeviceLink {
  public:
    static constexpr std::size_t kDescriptionBufferSize = 50;
    static constexpr std::size_t kFrameBufferSize = 32768;

    // Keeps a copy of the driver table; the dialogs must outlive the link.
    DeviceLink(const D2xxApi& api, MessageDialogs& dialogs);

    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // FT_ListDevices for the number of attached devices, into DeviceCount.
    FtStatus GetDeviceCount();
    // FT_Open of device DeviceIndex, into DeviceHandle.
    FtStatus OpenByIndex();
    // Copies at most the first 49 characters of `description` and a zero into
    // DescriptionBuffer, then FT_OpenEx by that description, into DeviceHandle.
    FtStatus OpenByDescription(std::string_view description);
    FtStatus SetBaudRate();
    FtStatus SetDataCharacteristics();
    FtStatus SetFlowControl();
    FtStatus SetTimeouts(std::uint32_t readTimeout, std::uint32_t writeTimeout);
    FtStatus ClearRts();
    FtStatus ClearDtr();
    // The device's health check: only the status counts, the receive-queue count is dropped.
    FtStatus GetQueueStatus();
    // Sends the first `count` bytes of FrameBuffer (never more than the buffer holds) and
    // returns the number of bytes the driver reports written (0 when it reports none).
    std::uint32_t WriteBuffer(std::uint32_t count);
    // FT_Close of DeviceHandle; DeviceHandle keeps its value.
    FtStatus CloseDevice();

    // The setup after a successful open: baud rate, data characteristics, flow control,
    // timeouts (read 1000 ms, write 500 ms), clear RTS, clear DTR. Each step runs whatever
    // the previous one returned; a failing step shows its own box.
    void RunSetupSequence();

    // The port settings of the two programs, written before their first setup.
    void SetHalovanePortParams();
    void SetTintcheckPortParams();  // leaves XonChar and XoffChar at their start values

    // Halovane's start-up open: counts the devices (whatever that status), opens device
    // DeviceIndex when there is at most one, else the one carrying `description`, and runs the
    // setup sequence only when the open succeeded. Returns the open's status.
    FtStatus OpenAtStartup(std::string_view description);

    // Shows the error box for a failed driver call: captioned "Error", the text is the report
    // name followed by the reason for statuses 1 to 6, and empty for any other status. When
    // the driver table has LastErrorDetail and it gives a text for a status 1 to 6, that text
    // follows on a second line.
    void ReportStatus(std::string_view reportName, FtStatus status);

    FtHandle DeviceHandle = nullptr;
    std::int32_t DeviceIndex = 0;
    std::uint32_t DeviceCount = 0;
    std::array<char, kDescriptionBufferSize> DescriptionBuffer{};
    halo::PortParams PortParams{};
    std::array<std::uint8_t, kFrameBufferSize> FrameBuffer{};

  private:
    // Reports `status` under `reportName` when it is not 0, and hands it back.
    FtStatus Checked(std::string_view reportName, FtStatus status);

    D2xxApi api_;
    MessageDialogs& dialogs_;
};

}  // namespace halo
