// The driver choice on Windows: always the vendor's ftd2xx.dll, with its box when it is
// missing or incomplete. Serial ports are reached through that driver only.

#include "link/controller_output.h"
#include "link/driver_choice.h"

namespace halo {

D2xxApi ChooseDriver(MessageDialogs& dialogs, std::string_view, const DriverChoicePlaces& places) {
    return LoadDriverLibrary(dialogs, places.libraryName);
}

}  // namespace halo

namespace halo {

// COM ports are not driven yet: the serial LED outputs are Linux only for now.
bool SerialLedDriver(std::string_view, D2xxApi&) {
    return false;
}

}  // namespace halo
