// Compiled with the cores' include root only: every portable folder is reachable.
#include "capture/halovane_app.h"
#include "colortest/tintcheck_app.h"
#include "common/message_dialogs.h"
#include "halozones/zone_document.h"
#include "launcher/halostart_app.h"
#include "link/device_link.h"
#include "link/driver_choice.h"
#include "link/driver_library.h"
