// Opening the driver library on Windows: LoadLibraryA with the normal search order, so a copy
// in the program's own folder comes first.

#include "link/driver_library.h"
#include "link/driver_library_system.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace halo {

extern const std::string_view kDriverLibraryName = "ftd2xx.dll";

namespace driver_library_system {

extern const std::string_view kPlacementHint = "next to this program";

LibraryHandle OpenLibrary(const char* name) {
    // No system box about a library that cannot be found: the caller shows its own.
    DWORD previousMode = 0;
    const bool modeSet = SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previousMode) != 0;
    HMODULE library = LoadLibraryA(name);
    if (modeSet) {
        SetThreadErrorMode(previousMode, nullptr);
    }
    return library;
}

void CloseLibrary(LibraryHandle library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

// GetProcAddress hands back a generic function pointer; the caller restores the real type.
LibraryFunction FindFunction(LibraryHandle library, const char* name) {
    return reinterpret_cast<LibraryFunction>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace driver_library_system
}  // namespace halo
