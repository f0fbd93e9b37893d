// The driver choice on Windows: always the vendor's ftd2xx.dll for the FTDI controller, with
// its box when it is missing or incomplete; the serial LED outputs use the system's COM ports.

#include "link/com_port_driver_win32.h"
#include "link/controller_output.h"
#include "link/driver_choice.h"

namespace halo {

D2xxApi ChooseDriver(MessageDialogs& dialogs, std::string_view, const DriverChoicePlaces& places) {
    return LoadDriverLibrary(dialogs, places.libraryName);
}

D2xxApi SerialLedDriver(std::string_view port) {
    return ComPortDriver(port);
}

}  // namespace halo
