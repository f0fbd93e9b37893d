#include "link/driver_library.h"

#include <string>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace halo {

namespace {

FtStatus HALO_D2XX_CALL NoListDevices(void*, void*, std::uint32_t) {
    return kFtDeviceNotFound;
}
FtStatus HALO_D2XX_CALL NoOpen(int, FtHandle*) {
    return kFtDeviceNotFound;
}
FtStatus HALO_D2XX_CALL NoOpenEx(void*, std::uint32_t, FtHandle*) {
    return kFtDeviceNotFound;
}
FtStatus HALO_D2XX_CALL NoSetBaudRate(FtHandle, std::uint32_t) {
    return kFtDeviceNotFound;
}
FtStatus HALO_D2XX_CALL NoSetDataCharacteristics(FtHandle, std::uint8_t, std::uint8_t,
                                                 std::uint8_t) {
    return kFtDeviceNotFound;
}
FtStatus HALO_D2XX_CALL NoSetFlowControl(FtHandle, std::uint16_t, std::uint8_t, std::uint8_t) {
    return kFtDeviceNotFound;
}
FtStatus HALO_D2XX_CALL NoSetTimeouts(FtHandle, std::uint32_t, std::uint32_t) {
    return kFtDeviceNotFound;
}
FtStatus HALO_D2XX_CALL NoClrRts(FtHandle) {
    return kFtDeviceNotFound;
}
FtStatus HALO_D2XX_CALL NoClrDtr(FtHandle) {
    return kFtDeviceNotFound;
}
FtStatus HALO_D2XX_CALL NoGetQueueStatus(FtHandle, std::uint32_t*) {
    return kFtDeviceNotFound;
}
FtStatus HALO_D2XX_CALL NoWrite(FtHandle, void*, std::uint32_t, std::uint32_t*) {
    return kFtDeviceNotFound;
}
FtStatus HALO_D2XX_CALL NoClose(FtHandle) {
    return kFtDeviceNotFound;
}

#if defined(_WIN32)
using LibraryHandle = HMODULE;

LibraryHandle OpenLibrary(const std::string& name) {
    // No system box about a library that cannot be found: the caller shows its own.
    DWORD previousMode = 0;
    const bool modeSet = SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previousMode) != 0;
    LibraryHandle library = LoadLibraryA(name.c_str());
    if (modeSet) {
        SetThreadErrorMode(previousMode, nullptr);
    }
    return library;
}

void CloseLibrary(LibraryHandle library) {
    FreeLibrary(library);
}

// GetProcAddress hands back a generic function pointer; the cast through void(*)() tells the
// compiler that the real type is restored deliberately.
template <typename Fn>
Fn FindFunction(LibraryHandle library, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

constexpr std::string_view kPlacementHint = "next to this program";
#else
using LibraryHandle = void*;

LibraryHandle OpenLibrary(const std::string& name) {
    return dlopen(name.c_str(), RTLD_NOW);
}

void CloseLibrary(LibraryHandle library) {
    dlclose(library);
}

template <typename Fn>
Fn FindFunction(LibraryHandle library, const char* name) {
    return reinterpret_cast<Fn>(dlsym(library, name));
}

constexpr std::string_view kPlacementHint = "where the system's library loader finds it";
#endif

// Resolves every function; returns the name of the first one the library lacks, or nullptr.
const char* ResolveAll(LibraryHandle library, D2xxApi& api) {
    const char* missing = nullptr;
    auto resolve = [&]<typename Fn>(Fn& slot, const char* name) {
        slot = FindFunction<Fn>(library, name);
        if (slot == nullptr && missing == nullptr) {
            missing = name;
        }
    };
    resolve(api.ListDevices, "FT_ListDevices");
    resolve(api.Open, "FT_Open");
    resolve(api.OpenEx, "FT_OpenEx");
    resolve(api.SetBaudRate, "FT_SetBaudRate");
    resolve(api.SetDataCharacteristics, "FT_SetDataCharacteristics");
    resolve(api.SetFlowControl, "FT_SetFlowControl");
    resolve(api.SetTimeouts, "FT_SetTimeouts");
    resolve(api.ClrRts, "FT_ClrRts");
    resolve(api.ClrDtr, "FT_ClrDtr");
    resolve(api.GetQueueStatus, "FT_GetQueueStatus");
    resolve(api.Write, "FT_Write");
    resolve(api.Close, "FT_Close");
    return missing;
}

}  // namespace

D2xxApi NoDriverApi() {
    D2xxApi api;
    api.ListDevices = NoListDevices;
    api.Open = NoOpen;
    api.OpenEx = NoOpenEx;
    api.SetBaudRate = NoSetBaudRate;
    api.SetDataCharacteristics = NoSetDataCharacteristics;
    api.SetFlowControl = NoSetFlowControl;
    api.SetTimeouts = NoSetTimeouts;
    api.ClrRts = NoClrRts;
    api.ClrDtr = NoClrDtr;
    api.GetQueueStatus = NoGetQueueStatus;
    api.Write = NoWrite;
    api.Close = NoClose;
    return api;
}

D2xxApi LoadDriverLibrary(MessageDialogs& dialogs, std::string_view libraryName) {
    const std::string name(libraryName);
    const LibraryHandle library = OpenLibrary(name);
    if (library == nullptr) {
        dialogs.ShowError("Error", "The FTDI D2XX driver library " + name +
                                       " could not be loaded. Install the FTDI D2XX driver from "
                                       "the controller's maker, or put " +
                                       name + " " + std::string(kPlacementHint) + ".");
        return NoDriverApi();
    }
    D2xxApi api;
    if (const char* missing = ResolveAll(library, api); missing != nullptr) {
        CloseLibrary(library);
        dialogs.ShowError("Error", "The FTDI D2XX driver library " + name + " does not provide " +
                                       missing +
                                       ". Install the current FTDI D2XX driver from the "
                                       "controller's maker, or put its " +
                                       name + " " + std::string(kPlacementHint) + ".");
        return NoDriverApi();
    }
    // The library stays loaded for the rest of the run: the table points into it.
    return api;
}

}  // namespace halo
