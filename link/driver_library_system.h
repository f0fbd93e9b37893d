#pragma once
// The system's half of the driver loader: opening a shared library and finding a function in
// it. driver_library_win32.cpp (LoadLibrary) and driver_library_posix.cpp (dlopen) implement
// it; the build picks the one for the target system.

#include <string_view>

namespace halo::driver_library_system {

// An opened library; null when it could not be opened.
using LibraryHandle = void*;
// A function found in a library, to be cast back to its real type by the caller.
using LibraryFunction = void (*)();

// Opens `name` (a file name for the system's search order, or a path) and resolves its
// symbols at once. Shows no system box of its own; returns null on failure.
LibraryHandle OpenLibrary(const char* name);
void CloseLibrary(LibraryHandle library);
// The exported function `name`, or null when the library has none.
LibraryFunction FindFunction(LibraryHandle library, const char* name);

// Where the error box tells the user to put the library, e.g. "next to this program".
extern const std::string_view kPlacementHint;

}  // namespace halo::driver_library_system
