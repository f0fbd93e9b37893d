// The driver choice on POSIX systems: a port named with --port, else the vendor's library
// when it is installed and complete, else the built-in serial driver.

#include "link/controller_output.h"
#include "link/driver_choice.h"
#include "link/serial_driver_posix.h"

namespace halo {

D2xxApi ChooseDriver(MessageDialogs&, std::string_view port, const DriverChoicePlaces& places) {
    SerialDriverConfig config;
    config.sysfsRoot = places.sysfsRoot;
    config.devRoot = places.devRoot;
    if (!port.empty()) {
        config.port = port;
        return SerialPortDriver(config);
    }
    // No box when the vendor's library is absent or unusable: the kernel's serial driver is
    // the normal way to reach the chip here, and the built-in driver takes over.
    D2xxApi vendor;
    if (TryLoadDriverLibrary(places.libraryName, vendor)) {
        return vendor;
    }
    return SerialPortDriver(config);
}

D2xxApi SerialLedDriver(std::string_view port) {
    SerialDriverConfig config;
    config.port = port;
    return SerialPortDriver(config);
}

}  // namespace halo
