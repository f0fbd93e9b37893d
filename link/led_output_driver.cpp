/*
 * Builds a driver table whose entries all forward to the one LedOutput kept in theOutput, ignoring
 * the handle they are given. A successful open hands out the address of theHandle. LedOutputDriver
 * must run before any call through the table, since every entry but RetryControllerNow uses
 * theOutput without checking it.
 */
#include "link/led_output_driver.h"

namespace halo {

namespace {

LedOutput* theOutput = nullptr;
int theHandle = 0;  // what the handle points at: any non-null value names the one output

// Writes 1 whatever the flags ask for; the other arguments are not used.
FtStatus HALO_D2XX_CALL ListDevices(void* count, void*, std::uint32_t) {
    if (count == nullptr) {
        return kFtInvalidParameter;
    }
    *static_cast<std::uint32_t*>(count) = 1;
    return kFtOk;
}

FtStatus HALO_D2XX_CALL OpenOutput(FtHandle* handle) {
    if (handle == nullptr) {
        return kFtInvalidParameter;
    }
    const FtStatus status = theOutput->Open();
    *handle = status == kFtOk ? &theHandle : nullptr;
    return status;
}

FtStatus HALO_D2XX_CALL Open(int, FtHandle* handle) {
    return OpenOutput(handle);
}
FtStatus HALO_D2XX_CALL OpenEx(void*, std::uint32_t, FtHandle* handle) {
    return OpenOutput(handle);
}
FtStatus HALO_D2XX_CALL SetBaudRate(FtHandle, std::uint32_t) {
    return kFtOk;
}
FtStatus HALO_D2XX_CALL SetDataCharacteristics(FtHandle, std::uint8_t, std::uint8_t, std::uint8_t) {
    return kFtOk;
}
FtStatus HALO_D2XX_CALL SetFlowControl(FtHandle, std::uint16_t, std::uint8_t, std::uint8_t) {
    return kFtOk;
}
FtStatus HALO_D2XX_CALL SetTimeouts(FtHandle, std::uint32_t, std::uint32_t) {
    return kFtOk;
}
FtStatus HALO_D2XX_CALL ClearLine(FtHandle) {
    return kFtOk;
}
FtStatus HALO_D2XX_CALL GetQueueStatus(FtHandle, std::uint32_t* waiting) {
    if (waiting != nullptr) {
        *waiting = 0;
    }
    // Nothing is ever read from the output, so the queue always reads 0; the status is the
    // output's health.
    return theOutput->Health();
}
FtStatus HALO_D2XX_CALL Write(FtHandle, void* buffer, std::uint32_t count, std::uint32_t* written) {
    const FtStatus status = theOutput->Write(static_cast<const std::uint8_t*>(buffer), count);
    if (written != nullptr) {
        *written = status == kFtOk ? count : 0;
    }
    return status;
}
FtStatus HALO_D2XX_CALL Close(FtHandle) {
    theOutput->Close();
    // Reports success always, even when the setup keeps the transport open.
    return kFtOk;
}
const char* LastErrorDetail() {
    return theOutput->ErrorText();
}

}  // namespace

D2xxApi LedOutputDriver(LedOutput& output) {
    theOutput = &output;
    D2xxApi api;
    api.ListDevices = ListDevices;
    api.Open = Open;
    api.OpenEx = OpenEx;
    api.SetBaudRate = SetBaudRate;
    api.SetDataCharacteristics = SetDataCharacteristics;
    api.SetFlowControl = SetFlowControl;
    api.SetTimeouts = SetTimeouts;
    // Both line calls share one function that does nothing.
    api.ClrRts = ClearLine;
    api.ClrDtr = ClearLine;
    api.GetQueueStatus = GetQueueStatus;
    api.Write = Write;
    api.Close = Close;
    api.LastErrorDetail = LastErrorDetail;
    return api;
}

void RetryControllerNow() {
    // Does nothing until LedOutputDriver has set the output.
    if (theOutput != nullptr) {
        theOutput->RetryNow();
    }
}

}  // namespace halo
