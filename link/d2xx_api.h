#pragma once
// The part of the FTDI D2XX driver interface that the kit calls, declared from the driver's
// public programmer's guide: status codes, flags, and one function-pointer type per driver
// function. The driver is loaded at run time (link/driver_library.h), so the programs reach
// it only through a D2xxApi table; tests put a scripted fake in its place.

#include <cstdint>

// The driver's functions use the Windows API calling convention. It only differs from the
// platform's default on 32-bit Windows; on x64 and elsewhere there is a single convention.
#if defined(_WIN32) && !defined(_WIN64)
#define HALO_D2XX_CALL __stdcall
#else
#define HALO_D2XX_CALL
#endif

namespace halo {

// The driver's status code: 0 is success, anything else names the failure.
using FtStatus = std::uint32_t;

// The driver's opaque handle of an open device.
using FtHandle = void*;

inline constexpr FtStatus kFtOk = 0;
inline constexpr FtStatus kFtInvalidHandle = 1;
inline constexpr FtStatus kFtDeviceNotFound = 2;
inline constexpr FtStatus kFtDeviceNotOpened = 3;
inline constexpr FtStatus kFtIoError = 4;
inline constexpr FtStatus kFtInsufficientResources = 5;
inline constexpr FtStatus kFtInvalidParameter = 6;

// FT_ListDevices: return only the number of attached devices, through the first argument.
inline constexpr std::uint32_t kFtListNumberOnly = 0x80000000u;
// FT_ListDevices: the first argument is a device index (with kFtOpenByDescription: fetch that
// device's description into the buffer that the second argument points to).
inline constexpr std::uint32_t kFtListByIndex = 0x40000000u;
// FT_OpenEx: the first argument points to a zero-terminated product description.
inline constexpr std::uint32_t kFtOpenByDescription = 2;

namespace d2xx {

// FT_ListDevices(pvArg1, pvArg2, dwFlags): with kFtListNumberOnly, pvArg1 points to a 32-bit
// count that receives the number of attached devices and pvArg2 is unused.
using ListDevicesFn = FtStatus(HALO_D2XX_CALL*)(void* arg1, void* arg2, std::uint32_t flags);
// FT_Open(iDevice, pHandle): opens the device with that index (0 is the first).
using OpenFn = FtStatus(HALO_D2XX_CALL*)(int deviceIndex, FtHandle* handle);
// FT_OpenEx(pvArg1, dwFlags, pHandle): opens a device chosen by description, serial number
// or location, as the flags say.
using OpenExFn = FtStatus(HALO_D2XX_CALL*)(void* arg, std::uint32_t flags, FtHandle* handle);
// FT_SetBaudRate(ftHandle, dwBaudRate).
using SetBaudRateFn = FtStatus(HALO_D2XX_CALL*)(FtHandle handle, std::uint32_t baudRate);
// FT_SetDataCharacteristics(ftHandle, uWordLength, uStopBits, uParity).
using SetDataCharacteristicsFn = FtStatus(HALO_D2XX_CALL*)(FtHandle handle, std::uint8_t wordLength,
                                                           std::uint8_t stopBits,
                                                           std::uint8_t parity);
// FT_SetFlowControl(ftHandle, usFlowControl, uXon, uXoff).
using SetFlowControlFn = FtStatus(HALO_D2XX_CALL*)(FtHandle handle, std::uint16_t flowControl,
                                                   std::uint8_t xonChar, std::uint8_t xoffChar);
// FT_SetTimeouts(ftHandle, dwReadTimeout, dwWriteTimeout), both in milliseconds.
using SetTimeoutsFn = FtStatus(HALO_D2XX_CALL*)(FtHandle handle, std::uint32_t readTimeout,
                                                std::uint32_t writeTimeout);
// FT_ClrRts(ftHandle) and FT_ClrDtr(ftHandle): clear the RTS and DTR lines.
using ClrRtsFn = FtStatus(HALO_D2XX_CALL*)(FtHandle handle);
using ClrDtrFn = FtStatus(HALO_D2XX_CALL*)(FtHandle handle);
// FT_GetQueueStatus(ftHandle, lpdwAmountInRxQueue).
using GetQueueStatusFn = FtStatus(HALO_D2XX_CALL*)(FtHandle handle, std::uint32_t* rxBytes);
// FT_Write(ftHandle, lpBuffer, dwBytesToWrite, lpdwBytesWritten).
using WriteFn = FtStatus(HALO_D2XX_CALL*)(FtHandle handle, void* buffer, std::uint32_t count,
                                          std::uint32_t* written);
// FT_Close(ftHandle).
using CloseFn = FtStatus(HALO_D2XX_CALL*)(FtHandle handle);

}  // namespace d2xx

// The driver functions the kit calls, resolved from the driver library, supplied by the
// built-in serial driver, or supplied by a fake. The twelve driver functions are always set:
// a table from the loader is either complete or the "no driver" table.
struct D2xxApi {
    d2xx::ListDevicesFn ListDevices = nullptr;
    d2xx::OpenFn Open = nullptr;
    d2xx::OpenExFn OpenEx = nullptr;
    d2xx::SetBaudRateFn SetBaudRate = nullptr;
    d2xx::SetDataCharacteristicsFn SetDataCharacteristics = nullptr;
    d2xx::SetFlowControlFn SetFlowControl = nullptr;
    d2xx::SetTimeoutsFn SetTimeouts = nullptr;
    d2xx::ClrRtsFn ClrRts = nullptr;
    d2xx::ClrDtrFn ClrDtr = nullptr;
    d2xx::GetQueueStatusFn GetQueueStatus = nullptr;
    d2xx::WriteFn Write = nullptr;
    d2xx::CloseFn Close = nullptr;

    // Optional, not a driver function: the system's reason for the last failed call, in words
    // for the user (for example which port is busy or lacks permission), or "" when the
    // driver knows none. Null for the vendor's library and the fakes. A driver that sets it
    // writes the text on each failing call and clears it on each successful one; the pointer
    // stays valid until the driver's next call.
    const char* (*LastErrorDetail)() = nullptr;
};

}  // namespace halo
