// Compiled with the cores' include root only: every portable folder is reachable.
#include "capture/halovane_form.h"
#include "colortest/tintcheck_form.h"
#include "common/message_dialogs.h"
#include "launcher/halostart_form.h"
#include "link/device_link.h"
#include "link/driver_choice.h"
#include "link/driver_library.h"
