#pragma once
// Which driver the programs talk to, and the command-line argument that names a serial port.
//
// Windows: always the vendor's ftd2xx.dll, loaded as LoadDriverLibrary does (with its box
// when it is missing); --port is not looked at.
// Elsewhere:
//   --port PATH (or --port=PATH): the built-in serial driver on that serial device only (an
//     FTDI port, /dev/ttyACM0, any tty); the device count is 1 and both opens open it.
//   otherwise: the vendor's libftd2xx.so when it loads and provides every driver function;
//     else, quietly, the built-in serial driver on the FTDI ports that sysfs lists.

#include <string_view>

#include "common/message_dialogs.h"
#include "link/d2xx_api.h"
#include "link/driver_library.h"

namespace halo {

struct DriverArguments {
    enum class State {
        NoPort,           // no --port: the driver is chosen as described above
        Port,             // --port PATH: `port` holds PATH
        MissingPortPath,  // --port without a path: the caller reports kMissingPortPathText
    };
    State state = State::NoPort;
    std::string_view port;  // points into the argument vector
};

// What the caller tells the user when --port lacks its path.
inline constexpr std::string_view kMissingPortPathText =
    "--port needs the path of a serial device, for example --port /dev/ttyUSB0";

// Reads --port PATH and --port=PATH from a program's arguments (argv[0] is the program and is
// skipped; "--" ends the options). When --port is given more than once, the last one counts.
// A --port that is the last argument, has an empty path, or is followed by another option
// (an argument starting with '-') gives MissingPortPath. Other arguments are left to the
// program.
DriverArguments ParseDriverArguments(int argc, const char* const* argv);

// Where the choice looks; tests point them elsewhere.
struct DriverChoicePlaces {
    std::string_view libraryName = kDriverLibraryName;  // the vendor's library
    std::string_view sysfsRoot = "/sys";  // where the built-in driver lists the serial ports
    std::string_view devRoot = "/dev";    // where their device nodes are
};

// The driver table for `port` (empty: none given), chosen as described above. The table
// stays valid for the rest of the run.
D2xxApi ChooseDriver(MessageDialogs& dialogs, std::string_view port = {},
                     const DriverChoicePlaces& places = {});

}  // namespace halo
