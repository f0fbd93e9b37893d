#pragma once
// Loads the FTDI D2XX driver library at run time and resolves the functions the kit calls.
// A missing or incomplete library is reported once and replaced by a table that behaves as
// a driver with no device attached, so the programs start and report each call as usual.

#include <string_view>

#include "common/message_dialogs.h"
#include "link/d2xx_api.h"

namespace halo {

// The driver library's usual file name on this system: "ftd2xx.dll" on Windows (the normal
// search order applies, so a copy in the program's own folder comes first), "libftd2xx.so"
// elsewhere (the dynamic loader's search order). Defined in driver_library_<system>.cpp.
extern const std::string_view kDriverLibraryName;

// A table whose every function returns kFtDeviceNotFound and touches none of its arguments.
D2xxApi NoDriverApi();

// Loads `libraryName` (a file name for the platform's search order, or a path) and resolves
// the twelve driver functions. The library then stays loaded until the process ends.
// When the library cannot be loaded or lacks one of the functions, shows one error box
// captioned "Error" that names the library and what to install, and returns NoDriverApi().
D2xxApi LoadDriverLibrary(MessageDialogs& dialogs,
                          std::string_view libraryName = kDriverLibraryName);

// Loads `libraryName` as LoadDriverLibrary does, but quietly: returns false (and leaves `api`
// alone) when the library cannot be loaded or lacks one of the functions, so that the caller
// can use another driver instead. On success the library stays loaded until the process ends.
bool TryLoadDriverLibrary(std::string_view libraryName, D2xxApi& api);

}  // namespace halo
