#pragma once
// The lines of the trace log (common/trace_log.h), one function per event. Every platform layer
// reports its events through these, so the end-to-end suites read the same texts whichever
// layer wrote them. Each function writes one line, and nothing when the log is off.

#include <cstdint>
#include <string_view>

namespace halo {

// A modal message box is about to be shown: box caption="<caption>" text="<text>".
void TraceBoxShown(std::string_view caption, std::string_view text);
// The user has closed it: box closed.
void TraceBoxClosed();

// A sound file has been played, or could not be: sound <path> ok | sound <path> failed.
void TraceSound(std::string_view path, bool ok);

// The main window: window shown, window hidden, window hidden at start (start-up kept it
// hidden), window minimized to tray (minimising sent it to the notification area).
void TraceWindowShown();
void TraceWindowHidden();
void TraceWindowHiddenAtStart();
void TraceWindowMinimizedToTray();
// Where no notification area is available (Linux without a tray), the window goes to the
// taskbar instead: window minimized to taskbar (minimising or "__"), window minimized at start
// (start-up would have kept it hidden).
void TraceWindowMinimizedToTaskbar();
void TraceWindowMinimizedAtStart();

// The notification-area icon: tray add ok | tray add failed, tray removed.
void TraceTrayAdd(bool ok);
void TraceTrayRemoved();
// The notification area went away while the icon was in it (Linux: the tray host ended): tray
// lost. The icon is added again, with "tray add ok", when a tray comes back.
void TraceTrayLost();

// The notification-area icon's tooltip has a new text: tray tip text="<text>".
void TraceTrayTip(std::string_view text);

// The frame timer: timer on <interval in ms>, timer off.
void TraceTimerOn(unsigned intervalMs);
void TraceTimerOff();

// A power-broadcast event has arrived: power <event code>.
void TracePower(std::uint32_t code);

// A capture bitmap has been made for the zone at 0-based index `zone`; the line numbers zones
// from 1: capture bitmap zone=<zone + 1> <width>x<height>.
void TraceCaptureBitmap(int zone, unsigned width, unsigned height);

// Tintcheck's swatch has taken a new colour value (red in the lowest byte): swatch <colour as at
// least six upper-case hexadecimal digits>.
void TraceSwatch(std::uint32_t colour);

// The program has asked its main window to close: close requested.
void TraceCloseRequested();
// The message loop has ended and the program returns from its main routine: exit.
void TraceExit();

}  // namespace halo
