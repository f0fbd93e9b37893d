#pragma once
// The LED output behind the device link's driver table: the programs keep talking to "the
// driver" as they do to the FTDI controller, and the output turns each of their frames into the
// chosen controller's protocol. One output per program.
//   FT_ListDevices counts 1; FT_Open and FT_OpenEx open the output (LedOutput::Open);
//   the port settings, timeouts and line calls answer 0 (the output sets its own port up);
//   FT_GetQueueStatus is LedOutput::Health; FT_Write sends a frame (the whole count is reported
//   written); FT_Close is LedOutput::Close; LastErrorDetail is the transport's reason.

#include "link/d2xx_api.h"
#include "link/led_output.h"

namespace halo {

// Points the table at `output`, which must outlive every call through it.
D2xxApi LedOutputDriver(LedOutput& output);

// A device has appeared on the system: the output, if there is one and it waits for its
// controller, tries again at the next tick (LedOutput::RetryNow).
void RetryControllerNow();

}  // namespace halo
