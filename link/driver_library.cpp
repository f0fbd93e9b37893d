/*
 * Builds the driver table in one of two ways. The first opens the vendor's library through the
 * system layer and resolves all twelve functions into a local table, which is copied out only when
 * every function was found. The second is a fallback set of functions that each answer
 * kFtDeviceNotFound. LoadDriverLibrary reports a failed load in one error box and returns the
 * fallback table. TryLoadDriverLibrary runs the same load without a box and leaves the caller's
 * table alone on failure.
 */
#include "link/driver_library.h"

#include <string>

#include "link/driver_library_system.h"

namespace halo {

namespace {

namespace sys = driver_library_system;

// Each No* function ignores its arguments and returns kFtDeviceNotFound. A program without the
// library therefore sees every driver call fail as if no device were attached, and output pointers
// such as the handle are never written.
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

// Resolves every function; returns the name of the first one the library lacks, or nullptr.
const char* ResolveAll(sys::LibraryHandle library, D2xxApi& api) {
    const char* missing = nullptr;
    // The generic lambda takes Fn from the slot's own pointer type, so one helper fills all twelve
    // differently typed slots.
    auto resolve = [&]<typename Fn>(Fn& slot, const char* name) {
        // The library hands back a generic function pointer; its real type is restored here.
        slot = reinterpret_cast<Fn>(sys::FindFunction(library, name));
        // Every slot is still tried after a miss, but only the first missing name is kept for the
        // message.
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

enum class LoadOutcome { Loaded, NotLoaded, Incomplete };

// Opens the library and resolves the table into `api`. On Incomplete, `missing` names the
// first function the library lacks and the library is closed again.
LoadOutcome Load(const std::string& name, D2xxApi& api, const char*& missing) {
    const sys::LibraryHandle library = sys::OpenLibrary(name.c_str());
    if (library == nullptr) {
        return LoadOutcome::NotLoaded;
    }
    // Resolving into a local table keeps the caller's `api` unchanged when the load fails, which
    // TryLoadDriverLibrary promises.
    D2xxApi resolved;
    missing = ResolveAll(library, resolved);
    if (missing != nullptr) {
        // An incomplete library is closed at once, so none of its partly resolved pointers reach
        // the caller.
        sys::CloseLibrary(library);
        return LoadOutcome::Incomplete;
    }
    // The library stays loaded for the rest of the run: the table points into it.
    api = resolved;
    return LoadOutcome::Loaded;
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
    // The name is copied into a std::string because OpenLibrary needs a zero-terminated string and
    // the messages join it with other text.
    const std::string name(libraryName);
    const std::string placement(sys::kPlacementHint);
    D2xxApi api;
    const char* missing = nullptr;
    switch (Load(name, api, missing)) {
        case LoadOutcome::Loaded:
            return api;
        case LoadOutcome::NotLoaded:
            dialogs.ShowError("Error", "The FTDI D2XX driver library " + name +
                                           " could not be loaded. Install the FTDI D2XX driver "
                                           "from the controller's maker, or put " +
                                           name + " " + placement + ".");
            break;
        case LoadOutcome::Incomplete:
            dialogs.ShowError("Error", "The FTDI D2XX driver library " + name +
                                           " does not provide " + missing +
                                           ". Install the current FTDI D2XX driver from the "
                                           "controller's maker, or put its " +
                                           name + " " + placement + ".");
            break;
    }
    // After either box the caller still gets a complete table, so later calls fail with
    // device-not-found rather than going through a null pointer.
    return NoDriverApi();
}

bool TryLoadDriverLibrary(std::string_view libraryName, D2xxApi& api) {
    const char* missing = nullptr;
    // `missing` only satisfies Load's signature; no box is shown here.
    return Load(std::string(libraryName), api, missing) == LoadOutcome::Loaded;
}

}  // namespace halo
