#pragma once
// The built-in serial driver: the twelve D2XX driver functions of D2xxApi, with the vendor
// driver's statuses, handles and counts, on top of the kernel's serial ports (termios). It
// drives the FTDI chip through the kernel's own driver (/dev/ttyUSB*) where the vendor's
// libftd2xx.so is not installed, or any serial device named with --port.
//
// Devices: without a port, the FTDI chips (USB vendor 0x0403) that sysfs lists, in natural
// order of their tty names (serial_discovery_posix.h); FT_ListDevices counts them, FT_Open
// opens one by index, FT_OpenEx by its USB product string (exact match, flags 2) or USB
// serial number (flags 1). With a port, that one device only: the count is 1, FT_Open of
// index 0 opens it, and FT_OpenEx opens it whatever the description or serial number asked
// for, since the user named the device.
//
// Open: exclusive (TIOCEXCL, and an advisory flock that also holds against root; a second
// open of a port gives status 3), close-on-exec, not the controlling terminal, raw mode (no
// byte is translated or taken as a control character), no flow control, receiver on, modem
// control lines ignored.
//
// Settings: FT_SetBaudRate, FT_SetDataCharacteristics and FT_SetFlowControl map the D2XX
// codes to termios as serial_settings_posix.h lists; a code or rate the port cannot take is
// invalid parameter (6) and changes nothing. DTR/DSR flow control (0x200) has no termios
// equivalent and is refused rather than silently running without flow control.
// Other calls:
//   FT_SetTimeouts: the write timeout bounds each FT_Write (0: wait until all is written);
//     the read timeout is kept only, as nothing is read.
//   FT_ClrRts, FT_ClrDtr: TIOCMBIC; a port without modem lines (ENOTTY, EINVAL: a
//     pseudo-terminal) is not an error.
//   FT_GetQueueStatus: FIONREAD; fails with I/O error (4) once the port is gone.
//   FT_Write: writes within the write timeout. When it runs out, the bytes written so far are
//     reported with status 0, as the vendor driver does on a timeout.
//
// Handles: a fixed table of kSerialDriverMaxOpenPorts slots; a handle names a slot and the opening
// it came from, so the handle of a closed port stays invalid (status 1) even after its slot is
// reused. The driver allocates nothing per call (discovery reads sysfs through the C library's
// directory stream, which keeps a buffer of its own while the listing runs).
//
// Errors: each errno becomes the nearest D2XX status:
//   open of the device node:
//     ENOENT, ENODEV, ENXIO, ENOTDIR               -> 2 device not found
//     EACCES, EPERM, EROFS                         -> 3 device not opened (permission)
//     EBUSY, EWOULDBLOCK from flock                -> 3 device not opened (in use)
//     ENOTTY (not a terminal), any other errno     -> 3 device not opened
//     EMFILE, ENFILE, ENOMEM, ENOLCK, ENOSPC       -> 5 insufficient resources
//     EIO                                          -> 4 I/O error
//   calls on an open port:
//     EIO, ENODEV, ENXIO, EPIPE, any other errno   -> 4 I/O error
//     EBADF                                        -> 1 invalid handle
//     EINVAL                                       -> 6 invalid parameter
//     ENOMEM, ENOSPC                               -> 5 insufficient resources
//   no open slot left -> 5; a code or rate the port cannot take -> 6; a null pointer where
//   the driver must read or write -> 6; index or description not listed -> 2.
// LastErrorDetail gives the system's reason for the last failed call in words for the user
// (for example the busy port, or the permission to ask for), "" after a successful call and
// for failures that have no system reason (invalid handles, null pointers).

#include <cstddef>
#include <string_view>

#include "link/d2xx_api.h"

namespace halo {

struct SerialDriverConfig {
    // Where sysfs and the device nodes live; tests point them at fake trees.
    std::string_view sysfsRoot = "/sys";
    std::string_view devRoot = "/dev";
    // Non-empty: this serial device only (e.g. "/dev/ttyUSB0", "/dev/ttyACM0", a pty).
    std::string_view port;
};

inline constexpr std::size_t kSerialDriverMaxOpenPorts = 8;

// Sets what the driver lists and opens from now on (ports already open stay open) and
// returns its table, LastErrorDetail included. Paths longer than the system's limit make
// every open fail with status 2 and a detail that says so.
D2xxApi SerialPortDriver(const SerialDriverConfig& config = {});

}  // namespace halo
