#pragma once
// A controller on a serial port, opened through a driver table: the serial side of the Adalight
// and AWA outputs (the built-in serial driver on Linux), and the FTDI controller of a Halovane
// that waits for it (the system's FTDI driver). The port is set up raw, 8 data bits, no parity,
// one stop bit, no flow control, at the setup's baud rate.

#include <string>

#include "link/led_transport.h"

namespace halo {

struct SerialSetup {
    std::uint32_t baud = 115200;
    // Non-empty: with more than one device listed, the one that carries this description is
    // opened (as the FTDI controller is at start); otherwise device 0.
    std::string description;
    // Clear RTS and DTR after the setup, as the FTDI controller's setup does.
    bool clearLines = false;
    // The device's name, when it has one (--port), to see it come back.
    std::string port;
    // Without a name: the folder where device nodes appear ("/dev"), whose change means a
    // device may have come back; empty: nowhere to look.
    std::string deviceFolder;
};

class SerialTransport : public LedTransport {
  public:
    SerialTransport(const D2xxApi& driver, SerialSetup setup);

    FtStatus Open() override;
    FtStatus Send(const std::uint8_t* bytes, std::size_t size) override;
    FtStatus Health() override;
    void Close() override;
    bool DeviceAppeared() override;
    const char* ErrorText() override;

  private:
    FtStatus OpenDevice();
    void SetUp(FtStatus& status);

    // What DeviceAppeared looks at: the port's name, else the device folder.
    const std::string& Watched() const {
        return setup_.port.empty() ? setup_.deviceFolder : setup_.port;
    }

    D2xxApi driver_;
    SerialSetup setup_;
    FtHandle handle_ = nullptr;
    bool open_ = false;
    // What stood behind the port's name when it was lost (see DeviceAppeared).
    std::uint64_t lostIdentity_ = 0;
};

// An identity of the device file behind `path` (its inode and device numbers; for a folder, its
// inode and the time its entries changed), 0 when there is none; defined per system.
std::uint64_t DeviceIdentity(const std::string& path);

}  // namespace halo
