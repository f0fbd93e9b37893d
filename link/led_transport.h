#pragma once
// Where an LED output's bytes go: a serial port or a UDP socket. Each send is one frame (serial)
// or one packet (network), written at once.

#include <cstddef>
#include <cstdint>

#include "link/d2xx_api.h"

namespace halo {

class LedTransport {
  public:
    virtual ~LedTransport() = default;
    // Opens the port or socket and sets it up; a driver status (0 is success).
    virtual FtStatus Open() = 0;
    // Sends `size` bytes. A network transport answers 0 also for a datagram it had to drop
    // (its send buffer full); a failure answers a non-zero status and ErrorText says why.
    virtual FtStatus Send(const std::uint8_t* bytes, std::size_t size) = 0;
    // Whether the controller is still there (0) or gone.
    virtual FtStatus Health() = 0;
    virtual void Close() = 0;
    // Whether the device may have come back since it was lost or last failed to open (another
    // device behind its name, seen on each call; a name with nothing behind it resets that).
    virtual bool DeviceAppeared() { return false; }
    // The system's reason for the last failure, in words for the user ("" when none).
    virtual const char* ErrorText() = 0;
};

}  // namespace halo
