/*
 * Implements the D2XX function table over a plain Windows serial port. ComPortDriver stores the
 * device path in thePath and returns the function pointers, Open opens that path, and the setters
 * read, change and write back the port's DCB or timeouts. A failing call that goes through Failed
 * writes the action, the path and the system's error text into theError. A succeeding one that
 * goes through Succeeded clears it, and LastErrorDetail hands the text out. The path is file-wide,
 * so every Open uses the same port, and ComPortDriver must run before Open.
 */
#include "link/com_port_driver_win32.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace halo {

namespace {

// Set by ComPortDriver, and read by Open and by every error text.
std::string thePath;
char theError[256] = "";

// Keeps the system's words for the last error of `what`.
void KeepError(const char* what) {
    const DWORD error = GetLastError();
    char text[200] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, sizeof text, nullptr);
    // The system's message ends in a line break and often a full stop. Stripping trailing line
    // breaks, full stops and spaces lets the text sit at the end of the composed sentence.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == '.' || text[length - 1] == ' ')) {
        text[--length] = '\0';
    }
    // snprintf truncates a longer text to fit the 256 bytes.
    std::snprintf(theError, sizeof theError, "%s %s: %s", what, thePath.c_str(), text);
}

FtStatus Succeeded() {
    theError[0] = '\0';
    return kFtOk;
}

FtStatus Failed(const char* what, FtStatus status) {
    KeepError(what);
    return status;
}

HANDLE PortOf(FtHandle handle) {
    return static_cast<HANDLE>(handle);
}

// Changes the port's DCB with `change`; 4 when the port does not take it.
template <typename Change>
FtStatus ChangeState(FtHandle handle, Change&& change) {
    DCB state{};
    // DCBlength must hold the structure's size before GetCommState fills it.
    state.DCBlength = sizeof state;
    if (!GetCommState(PortOf(handle), &state)) {
        return Failed("Cannot read the settings of", kFtIoError);
    }
    // change works on the settings the port currently has, so the fields it leaves alone keep
    // their values.
    change(state);
    if (!SetCommState(PortOf(handle), &state)) {
        return Failed("Cannot set up", kFtInvalidParameter);
    }
    return Succeeded();
}

FtStatus HALO_D2XX_CALL ListDevices(void* count, void*, std::uint32_t) {
    if (count == nullptr) {
        return kFtInvalidParameter;
    }
    *static_cast<std::uint32_t*>(count) = 1;
    return kFtOk;
}

FtStatus HALO_D2XX_CALL Open(int, FtHandle* handle) {
    if (handle == nullptr) {
        return kFtInvalidParameter;
    }
    // Share mode 0 asks for exclusive access. A port already open elsewhere fails with an error
    // other than not-found and maps to kFtDeviceNotOpened.
    const HANDLE port = CreateFileA(thePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return Failed("Cannot open", missing ? kFtDeviceNotFound : kFtDeviceNotOpened);
    }
    *handle = port;
    return Succeeded();
}

FtStatus HALO_D2XX_CALL OpenEx(void*, std::uint32_t, FtHandle* handle) {
    // The description and flags are ignored, and the same stored path is opened.
    return Open(0, handle);
}

FtStatus HALO_D2XX_CALL SetBaudRate(FtHandle handle, std::uint32_t baud) {
    return ChangeState(handle, [baud](DCB& state) { state.BaudRate = baud; });
}

FtStatus HALO_D2XX_CALL SetDataCharacteristics(FtHandle handle, std::uint8_t wordLength,
                                               std::uint8_t stopBits, std::uint8_t parity) {
    // The D2XX codes: 0 one stop bit (2 two), 0 no parity; the DCB takes the same numbers
    // for these, except two stop bits.
    return ChangeState(handle, [=](DCB& state) {
        state.fBinary = TRUE;
        state.ByteSize = wordLength;
        // Any nonzero code gives two stop bits.
        state.StopBits = stopBits == 0 ? ONESTOPBIT : TWOSTOPBITS;
        state.Parity = parity;
        // fParity turns on parity checking only when a parity scheme is chosen.
        state.fParity = parity != 0;
    });
}

FtStatus HALO_D2XX_CALL SetFlowControl(FtHandle handle, std::uint16_t, std::uint8_t, std::uint8_t) {
    // All output and input flow control is switched off; the mode and characters passed in are
    // ignored.
    return ChangeState(handle, [](DCB& state) {
        state.fOutxCtsFlow = FALSE;
        state.fOutxDsrFlow = FALSE;
        state.fOutX = FALSE;
        state.fInX = FALSE;
    });
}

FtStatus HALO_D2XX_CALL SetTimeouts(FtHandle handle, std::uint32_t, std::uint32_t write) {
    // The structure is zeroed, so every read timeout field is 0 and only the total write timeout
    // is set, in milliseconds. The read-timeout argument is ignored.
    COMMTIMEOUTS timeouts{};
    timeouts.WriteTotalTimeoutConstant = write;
    return SetCommTimeouts(PortOf(handle), &timeouts) ? Succeeded()
                                                      : Failed("Cannot set up", kFtIoError);
}

FtStatus HALO_D2XX_CALL ClrRts(FtHandle handle) {
    return EscapeCommFunction(PortOf(handle), CLRRTS) ? Succeeded() : kFtOk;
}

FtStatus HALO_D2XX_CALL ClrDtr(FtHandle handle) {
    return EscapeCommFunction(PortOf(handle), CLRDTR) ? Succeeded() : kFtOk;
}

FtStatus HALO_D2XX_CALL GetQueueStatus(FtHandle handle, std::uint32_t* waiting) {
    DWORD errors = 0;
    COMSTAT status{};
    // ClearCommError also clears the port's error flags, which lets I/O continue after a line
    // error. cbInQue is the count of received bytes not yet read.
    if (!ClearCommError(PortOf(handle), &errors, &status)) {
        return Failed("The controller stopped answering on", kFtIoError);
    }
    if (waiting != nullptr) {
        *waiting = status.cbInQue;
    }
    return Succeeded();
}

FtStatus HALO_D2XX_CALL Write(FtHandle handle, void* bytes, std::uint32_t count,
                              std::uint32_t* written) {
    DWORD done = 0;
    // The write is synchronous because the port was opened without overlapped I/O. done may be
    // less than count when the write timeout runs out.
    if (!WriteFile(PortOf(handle), bytes, count, &done, nullptr)) {
        return Failed("Cannot write to", kFtIoError);
    }
    if (written != nullptr) {
        *written = done;
    }
    return Succeeded();
}

FtStatus HALO_D2XX_CALL Close(FtHandle handle) {
    return CloseHandle(PortOf(handle)) ? Succeeded() : Failed("Cannot close", kFtIoError);
}

const char* LastErrorDetail() {
    return theError;
}

}  // namespace

D2xxApi ComPortDriver(std::string_view port) {
    // A bare name (COM3) goes through the device namespace, which COM10 and above need.
    thePath = port.starts_with("\\\\.\\") ? std::string(port) : "\\\\.\\" + std::string(port);
    D2xxApi api;
    api.ListDevices = ListDevices;
    api.Open = Open;
    api.OpenEx = OpenEx;
    api.SetBaudRate = SetBaudRate;
    api.SetDataCharacteristics = SetDataCharacteristics;
    api.SetFlowControl = SetFlowControl;
    api.SetTimeouts = SetTimeouts;
    api.ClrRts = ClrRts;
    api.ClrDtr = ClrDtr;
    api.GetQueueStatus = GetQueueStatus;
    api.Write = Write;
    api.Close = Close;
    api.LastErrorDetail = LastErrorDetail;
    return api;
}

}  // namespace halo
