#pragma once
// The Windows zone editor's pop-up menu (File, Edit, Layout, LEDs, Picture), opened from the
// panel's button, the right mouse button or the menu key, and its keyboard accelerators, made
// from the editor's one key table (halozones/editor_controller.h). A menu entry of an editor
// command has the command's id, CommandId(command).

#include <windows.h>

#include <array>

#include "halozones/common_layout.h"
#include "halozones/editor_controller.h"

namespace halozones::win32 {

inline constexpr WORD kFirstCommand = 100;  // + the Command's number
inline constexpr WORD kLedsOff = 190;
inline constexpr WORD kFirstLayout = 200;  // + index into kLayoutCounts
inline constexpr WORD kFirstDepth = 300;   // + index into kLayoutDepths
inline constexpr WORD kFirstGap = 400;     // + index into kStandGaps
inline constexpr WORD kFirstStart = 450;   // + StripStart
inline constexpr WORD kClockwise = 460;
inline constexpr WORD kCounterClockwise = 461;

constexpr WORD CommandId(Command command) {
    return static_cast<WORD>(kFirstCommand + static_cast<int>(command));
}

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
// Every command of the key table that has Ctrl or F5 (the others reach the window as keys).
HACCEL CreateEditorAccelerators();

// Marks the chosen depth, gap, strip start and direction with radio bullets, and the LED mode
// with a check.
void ShowLayoutChoices(HMENU menu, int depthIndex, int gapIndex, StripStart start, bool clockwise);
void ShowLedMode(HMENU menu, LedMode mode);

}  // namespace halozones::win32
