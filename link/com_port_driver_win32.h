#pragma once
// The serial LED outputs' driver on Windows: the D2XX driver functions of D2xxApi on top of one
// COM port of the system's serial driver (CreateFile, the DCB and COMMTIMEOUTS settings,
// WriteFile), with the vendor driver's statuses:
//   FT_ListDevices counts 1; FT_Open and FT_OpenEx open the port (not found: 2; busy or denied:
//   3); FT_SetBaudRate, FT_SetDataCharacteristics, FT_SetFlowControl set its DCB (no flow
//   control); FT_SetTimeouts bounds each write; FT_ClrRts and FT_ClrDtr clear the lines;
//   FT_GetQueueStatus asks the port for its errors and queue (a port that is gone: 4);
//   FT_Write writes (4 when it fails); FT_Close closes it. LastErrorDetail is the system's reason
//   for the last failure.
// One port per program.

#include <string_view>

#include "link/d2xx_api.h"

namespace halo {

// The table for the port named `port` ("COM3", or a device path "\\.\COM12").
D2xxApi ComPortDriver(std::string_view port);

}  // namespace halo
