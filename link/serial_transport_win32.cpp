// On Windows a COM port's name says nothing about the device behind it: a port that comes back
// is found by the retries alone.

#include "link/serial_transport.h"

namespace halo {

std::uint64_t DeviceIdentity(const std::string&) {
    return 0;
}

}  // namespace halo
