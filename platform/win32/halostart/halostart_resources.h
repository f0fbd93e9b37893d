#pragma once
// Resource identifiers shared by halostart.rc and the window code.

#define HALOSTART_ICON 100
