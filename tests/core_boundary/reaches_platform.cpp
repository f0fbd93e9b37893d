// Compiled with the cores' include root only: a platform layer's header is out of reach.
#include "platform/win32/common/gui.h"
