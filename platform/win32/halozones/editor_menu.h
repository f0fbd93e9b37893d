#pragma once
// The zone editor's menu bar and keyboard shortcuts: the command ids, the common layouts the
// "Layout" menu offers, and the accelerator table.

#include <windows.h>

#include <array>

#include "halozones/common_layout.h"

namespace halozones::win32 {

enum Command : WORD {
    kSave = 100,
    kSaveAs,
    kQuit,
    kUndo,
    kRedo,
    kNextZone,
    kSelectAll,
    kLightSelected,
    kShowLiveColours,
    kLedsOff,
    kRetakePicture,
    kFirstLayout = 200,  // + index into kLayoutCounts
    kFirstDepth = 300,   // + index into kLayoutDepths
    kFirstGap = 400,     // + index into kStandGaps
};

// Zone counts per side: right, left, top, bottom.
struct SideCounts {
    int right, left, top, bottom;
};
inline constexpr std::array<SideCounts, 8> kLayoutCounts = {{
    {4, 4, 3, 3},
    {3, 3, 3, 3},
    {4, 4, 2, 2},
    {2, 2, 3, 3},
    {3, 3, 2, 2},
    {2, 2, 2, 2},
    {1, 1, 1, 1},
    {0, 0, 3, 3},
}};
inline constexpr std::array<int, 5> kLayoutDepths = {5, 10, 15, 20, 25};
inline constexpr std::array<int, 4> kStandGaps = {0, 10, 20, 30};

// The editor's menu (a pop-up of File, Edit, Layout, LEDs and Picture).
HMENU CreateEditorMenu();
// Ctrl+S, Ctrl+Z, Ctrl+Y, Ctrl+A, Ctrl+T (as in the Linux editor), F5.
HACCEL CreateEditorAccelerators();

// Marks the chosen depth and gap with radio bullets, and the LED mode with a check.
void ShowLayoutChoices(HMENU menu, int depthIndex, int gapIndex);
void ShowLedMode(HMENU menu, WORD modeCommand);

}  // namespace halozones::win32
