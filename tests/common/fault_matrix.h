#pragma once
// What the driver fault matrices of both programs share: every driver call, the statuses each
// is made to fail with, the setup sequence, and the error box a failed call shows by the
// link's rules (written here independently of the link's own tables).

#include <array>
#include <string>

#include "link/d2xx_api.h"
#include "tools/fakes/fake_d2xx.h"

namespace halo::testing {

inline constexpr D2xxFunction kAllFunctions[] = {
    D2xxFunction::ListDevices,
    D2xxFunction::Open,
    D2xxFunction::OpenEx,
    D2xxFunction::SetBaudRate,
    D2xxFunction::SetDataCharacteristics,
    D2xxFunction::SetFlowControl,
    D2xxFunction::SetTimeouts,
    D2xxFunction::ClrRts,
    D2xxFunction::ClrDtr,
    D2xxFunction::GetQueueStatus,
    D2xxFunction::Write,
    D2xxFunction::Close,
};

// Every status with a reason, the first without one, and the largest.
inline constexpr FtStatus kFailingStatuses[] = {1, 2, 3, 4, 5, 6, 7, 0xFFFFFFFFu};

inline constexpr D2xxFunction kSetupSequence[] = {
    D2xxFunction::SetBaudRate,    D2xxFunction::SetDataCharacteristics,
    D2xxFunction::SetFlowControl, D2xxFunction::SetTimeouts,
    D2xxFunction::ClrRts,         D2xxFunction::ClrDtr,
};

// The name the link reports a failed call under.
inline std::string ReportName(D2xxFunction function) {
    switch (function) {
        case D2xxFunction::ListDevices:
            return "GetFTDeviceCount";
        case D2xxFunction::Open:
            return "FT_Open";
        case D2xxFunction::OpenEx:
            return "Open_USB_Device_By_Device_Description";
        case D2xxFunction::SetBaudRate:
            return "FT_SetBaudRate";
        case D2xxFunction::SetDataCharacteristics:
            return "FT_SetDataCharacteristics";
        case D2xxFunction::SetFlowControl:
            return "FT_SetFlowControl";
        case D2xxFunction::SetTimeouts:
            return "FT_SetTimeouts";
        case D2xxFunction::ClrRts:
            return "FT_ClrRTS";
        case D2xxFunction::ClrDtr:
            return "FT_ClrDTR";
        case D2xxFunction::GetQueueStatus:
            return "FT_GetQueueStatus";
        case D2xxFunction::Write:
            return "FT_Write";
        case D2xxFunction::Close:
            return "FT_Close";
    }
    return "?";
}

// The box text for a failed call: report name and reason, or nothing for unknown statuses.
inline std::string BoxText(D2xxFunction function, FtStatus status) {
    static constexpr std::array<const char*, 7> kReasons = {
        nullptr,
        " - Invalid Handle...",
        " - Device Not Found....",
        " - Device Not Opened...",
        " - General IO Error...",
        " - Insufficient Resources...",
        " - Invalid Parameter ...",
    };
    if (status == 0 || status >= kReasons.size()) {
        return "";
    }
    return ReportName(function) + kReasons[status];
}

}  // namespace halo::testing
