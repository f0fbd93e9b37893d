// Opening the driver library on POSIX systems: dlopen with the dynamic loader's search order
// (LD_LIBRARY_PATH, the cache of ldconfig, the system's library folders).

#include <dlfcn.h>

#include "link/driver_library.h"
#include "link/driver_library_system.h"

namespace halo {

extern const std::string_view kDriverLibraryName = "libftd2xx.so";

namespace driver_library_system {

extern const std::string_view kPlacementHint = "where the system's library loader finds it";

LibraryHandle OpenLibrary(const char* name) {
    return dlopen(name, RTLD_NOW);
}

void CloseLibrary(LibraryHandle library) {
    dlclose(library);
}

// dlsym hands back an object pointer; POSIX guarantees it converts to a function pointer.
LibraryFunction FindFunction(LibraryHandle library, const char* name) {
    return reinterpret_cast<LibraryFunction>(dlsym(library, name));
}

}  // namespace driver_library_system
}  // namespace halo
