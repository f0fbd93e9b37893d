#pragma once
// The serial side of the Adalight and AWA outputs: a port opened through a driver table (the
// built-in serial driver on Linux), raw, 8 data bits, no parity, one stop bit, no flow control,
// at the output's baud rate.

#include <string>

#include "link/led_transport.h"

namespace halo {

class SerialTransport : public LedTransport {
  public:
    // `driver` is the driver of the one port (its device count is 1).
    SerialTransport(const D2xxApi& driver, std::uint32_t baud, std::string port = {});

    FtStatus Open() override;
    FtStatus Send(const std::uint8_t* bytes, std::size_t size) override;
    FtStatus Health() override;
    void Close() override;
    bool DeviceAppeared() override;
    const char* ErrorText() override;

  private:
    D2xxApi driver_;
    std::uint32_t baud_;
    std::string port_;
    FtHandle handle_ = nullptr;
    bool open_ = false;
    // What stood behind the port's name when it was lost (see DeviceAppeared).
    std::uint64_t lostIdentity_ = 0;
};

// An identity of the device file behind `path` (its inode and device numbers), 0 when there is
// none; defined per system.
std::uint64_t DeviceIdentity(const std::string& path);

}  // namespace halo
