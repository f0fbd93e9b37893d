#pragma once
// Loads the FTDI D2XX driver library at run time and resolves the functions the kit calls.
// A missing or incomplete library is reported once and replaced by a table that behaves as
// a driver with no device attached, so the programs start and report each call as usual.

#include <string_view>

#include "link/d2xx_api.h"
#include "platform/message_dialogs.h"

namespace halo {

// The driver library's usual file name on this platform. On Windows the normal search order
// applies, so a copy in the program's own folder comes first.
#if defined(_WIN32)
inline constexpr std::string_view kDriverLibraryName = "ftd2xx.dll";
#else
inline constexpr std::string_view kDriverLibraryName = "libftd2xx.so";
#endif

// A table whose every function returns kFtDeviceNotFound and touches none of its arguments.
D2xxApi NoDriverApi();

// Loads `libraryName` (a file name for the platform's search order, or a path) and resolves
// the twelve driver functions. The library then stays loaded until the process ends.
// When the library cannot be loaded or lacks one of the functions, shows one error box
// captioned "Error" that names the library and what to install, and returns NoDriverApi().
D2xxApi LoadDriverLibrary(MessageDialogs& dialogs,
                          std::string_view libraryName = kDriverLibraryName);

}  // namespace halo
