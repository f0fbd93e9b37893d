// Compiled with the cores' include root only: every portable folder is reachable.
#include "common/message_dialogs.h"
#include "halostart/halostart_app.h"
#include "halovane/halovane_app.h"
#include "halozones/zone_document.h"
#include "link/device_link.h"
#include "link/driver_choice.h"
#include "link/driver_library.h"
#include "tintcheck/tintcheck_app.h"
