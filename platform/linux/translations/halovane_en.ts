<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>HalovaneWindow</name>
    <message>
        <source>Show</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>Share the screen again</source>
        <translation>Share the screen again</translation>
    </message>
    <message>
        <source>Start at login</source>
        <translation>Start at login</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Яркость</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>Насыщенность</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>Waiting for the LED controller</source>
        <translation>Waiting for the LED controller</translation>
    </message>
    <message>
        <source>The LED controller does not answer: %1</source>
        <translation>The LED controller does not answer: %1</translation>
    </message>
</context>
<context>
    <name>ProgramStart</name>
    <message>
        <source>Makes the LED strip behind the monitor follow the colours at the screen&apos;s edges.</source>
        <translation>Makes the LED strip behind the monitor follow the colours at the screen&apos;s edges.</translation>
    </message>
    <message>
        <source>Sends one test colour, chosen with three sliders, to the LED controller.</source>
        <translation>Sends one test colour, chosen with three sliders, to the LED controller.</translation>
    </message>
    <message>
        <source>Usage: %1 [--port PATH]%3
%2

</source>
        <translation>Usage: %1 [--port PATH]%3
%2

</translation>
    </message>
    <message>
        <source>  --monitor NAME  lay the zones out on the monitor NAME (as xrandr --listmonitors
                  or the compositor names it, for example DP-1) instead of the
                  primary one
</source>
        <translation>  --monitor NAME  lay the zones out on the monitor NAME (as xrandr --listmonitors
                  or the compositor names it, for example DP-1) instead of the
                  primary one
</translation>
    </message>
    <message>
        <source>
The program reads config.txt from the current folder when it holds one, else from
$XDG_CONFIG_HOME/halovane/ (~/.config/halovane/), which it makes from the installed
sample on its first run. The sounds come from resource/ beside config.txt, else from
the installed ones. It reads the screen from the X server in an X11 session; in a
Wayland session through the compositor&apos;s screen copies (sway and other wlroots
desktops) or else through the desktop portal, which asks once for permission.
The zones lie on the primary monitor (X11: the RandR primary, else the first; wlroots:
the output at 0,0, else the first; the portal: the one picked in its dialog), or on
the one that --monitor names.</source>
        <translation>
The program reads config.txt from the current folder when it holds one, else from
$XDG_CONFIG_HOME/halovane/ (~/.config/halovane/), which it makes from the installed
sample on its first run. The sounds come from resource/ beside config.txt, else from
the installed ones. It reads the screen from the X server in an X11 session; in a
Wayland session through the compositor&apos;s screen copies (sway and other wlroots
desktops) or else through the desktop portal, which asks once for permission.
The zones lie on the primary monitor (X11: the RandR primary, else the first; wlroots:
the output at 0,0, else the first; the portal: the one picked in its dialog), or on
the one that --monitor names.</translation>
    </message>
    <message>
        <source>Places Halovane&apos;s 14 screen zones over a picture of the screen and saves them in its config.txt.</source>
        <translation>Places Halovane&apos;s 14 screen zones over a picture of the screen and saves them in its config.txt.</translation>
    </message>
    <message>
        <source>
The editor opens the config.txt Halovane reads (the current folder&apos;s when it holds
one, else $XDG_CONFIG_HOME/halovane/config.txt), full screen on the monitor Halovane
reads (or the one that --monitor names). Drag a zone to move it, its edges or corners
to resize it; the arrow keys move the selected zones by 1 %, Shift with the arrows
resizes, Tab selects the next zone in frame order, Ctrl+Z and Ctrl+Y undo and redo,
Ctrl+S saves (the old file is kept as config.txt.bak). &quot;Light the selected zone&quot;
lights that zone&apos;s LEDs through the controller Halovane uses (--port PATH) while
Halovane is not running.</source>
        <translation>
The editor opens the config.txt Halovane reads (the current folder&apos;s when it holds
one, else $XDG_CONFIG_HOME/halovane/config.txt), full screen on the monitor Halovane
reads (or the one that --monitor names). Drag a zone to move it, its edges or corners
to resize it; the arrow keys move the selected zones by 1 %, Shift with the arrows
resizes, Tab selects the next zone in frame order, Ctrl+Z and Ctrl+Y undo and redo,
Ctrl+S saves (the old file is kept as config.txt.bak). &quot;Light the selected zone&quot;
lights that zone&apos;s LEDs through the controller Halovane uses (--port PATH) while
Halovane is not running.</translation>
    </message>
    <message>
        <source>  --port PATH     talk to the LED controller on the serial device PATH (for example
                  /dev/ttyUSB0) through the built-in serial driver, or to another
                  controller: adalight:PORT[@BAUD], awa:PORT[@BAUD], ddp:HOST[:PORT],
                  wled:HOST[:PORT]
</source>
        <translation>  --port PATH     talk to the LED controller on the serial device PATH (for example
                  /dev/ttyUSB0) through the built-in serial driver, or to another
                  controller: adalight:PORT[@BAUD], awa:PORT[@BAUD], ddp:HOST[:PORT],
                  wled:HOST[:PORT]
</translation>
    </message>
    <message>
        <source>  --help          show this text and end
  --version       show the version and end

Without --port the program uses the FTDI D2XX library libftd2xx.so when it is
installed, otherwise the FTDI serial ports that the system lists.
</source>
        <translation>  --help          show this text and end
  --version       show the version and end

Without --port the program uses the FTDI D2XX library libftd2xx.so when it is
installed, otherwise the FTDI serial ports that the system lists.
</translation>
    </message>
</context>
<context>
    <name>ShownText</name>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Problem playing sound file</source>
        <translation>Problem playing sound file</translation>
    </message>
    <message>
        <source>Not enough timers available.</source>
        <translation>Not enough timers available.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid integer value.</source>
        <translation>&apos;%1&apos; is not a valid integer value.</translation>
    </message>
    <message>
        <source>File not found.</source>
        <translation>File not found.</translation>
    </message>
    <message>
        <source>Invalid filename.</source>
        <translation>Invalid filename.</translation>
    </message>
    <message>
        <source>Too many open files.</source>
        <translation>Too many open files.</translation>
    </message>
    <message>
        <source>File access denied.</source>
        <translation>File access denied.</translation>
    </message>
    <message>
        <source>I/O error %1.</source>
        <translation>I/O error %1.</translation>
    </message>
    <message>
        <source>%1 - Invalid Handle...</source>
        <translation>%1 - Invalid Handle...</translation>
    </message>
    <message>
        <source>%1 - Device Not Found....</source>
        <translation>%1 - Device Not Found....</translation>
    </message>
    <message>
        <source>%1 - Device Not Opened...</source>
        <translation>%1 - Device Not Opened...</translation>
    </message>
    <message>
        <source>%1 - General IO Error...</source>
        <translation>%1 - General IO Error...</translation>
    </message>
    <message>
        <source>%1 - Insufficient Resources...</source>
        <translation>%1 - Insufficient Resources...</translation>
    </message>
    <message>
        <source>%1 - Invalid Parameter ...</source>
        <translation>%1 - Invalid Parameter ...</translation>
    </message>
    <message>
        <source>The FTDI D2XX driver library %1 could not be loaded. Install the FTDI D2XX driver from the controller&apos;s maker, or put %1 %2.</source>
        <translation>The FTDI D2XX driver library %1 could not be loaded. Install the FTDI D2XX driver from the controller&apos;s maker, or put %1 %2.</translation>
    </message>
    <message>
        <source>The FTDI D2XX driver library %1 does not provide %2. Install the current FTDI D2XX driver from the controller&apos;s maker, or put its %1 %3.</source>
        <translation>The FTDI D2XX driver library %1 does not provide %2. Install the current FTDI D2XX driver from the controller&apos;s maker, or put its %1 %3.</translation>
    </message>
    <message>
        <source>where the system&apos;s library loader finds it</source>
        <translation>where the system&apos;s library loader finds it</translation>
    </message>
    <message>
        <source>%1 was not found (%2): is the controller plugged in?</source>
        <translation>%1 was not found (%2): is the controller plugged in?</translation>
    </message>
    <message>
        <source>No permission to open %1: install the udev rule from the package, or add your user to the dialout group (sudo usermod -aG dialout $USER) and log in again.</source>
        <translation>No permission to open %1: install the udev rule from the package, or add your user to the dialout group (sudo usermod -aG dialout $USER) and log in again.</translation>
    </message>
    <message>
        <source>%1 is busy: another program has it open. Close that program and try again.</source>
        <translation>%1 is busy: another program has it open. Close that program and try again.</translation>
    </message>
    <message>
        <source>%1 is not a serial port.</source>
        <translation>%1 is not a serial port.</translation>
    </message>
    <message>
        <source>%1 does not answer (%2): unplug the controller and plug it in again.</source>
        <translation>%1 does not answer (%2): unplug the controller and plug it in again.</translation>
    </message>
    <message>
        <source>%1 could not be opened: %2.</source>
        <translation>%1 could not be opened: %2.</translation>
    </message>
    <message>
        <source>%1 refused the setting: %2.</source>
        <translation>%1 refused the setting: %2.</translation>
    </message>
    <message>
        <source>%1 stopped working (%2): the controller was unplugged or has failed.</source>
        <translation>%1 stopped working (%2): the controller was unplugged or has failed.</translation>
    </message>
    <message>
        <source>The built-in serial driver already has %1 ports open.</source>
        <translation>The built-in serial driver already has %1 ports open.</translation>
    </message>
    <message>
        <source>The path of the serial port is too long.</source>
        <translation>The path of the serial port is too long.</translation>
    </message>
    <message>
        <source>The path given for the serial ports is too long.</source>
        <translation>The path given for the serial ports is too long.</translation>
    </message>
    <message>
        <source>Only device 0 exists: the port %1 given with --port.</source>
        <translation>Only device 0 exists: the port %1 given with --port.</translation>
    </message>
    <message>
        <source>No FTDI USB serial port was found (USB vendor 0403 under %1/class/tty). Plug in the controller, or name its port with --port.</source>
        <translation>No FTDI USB serial port was found (USB vendor 0403 under %1/class/tty). Plug in the controller, or name its port with --port.</translation>
    </message>
    <message>
        <source>There is no FTDI USB serial port number %1: %2 found.</source>
        <translation>There is no FTDI USB serial port number %1: %2 found.</translation>
    </message>
    <message>
        <source>Opening by USB location is not available with the system&apos;s serial ports.</source>
        <translation>Opening by USB location is not available with the system&apos;s serial ports.</translation>
    </message>
    <message>
        <source>No FTDI USB serial port carries the description &quot;%1&quot; (%2 found).</source>
        <translation>No FTDI USB serial port carries the description &quot;%1&quot; (%2 found).</translation>
    </message>
    <message>
        <source>No FTDI USB serial port carries the serial number &quot;%1&quot; (%2 found).</source>
        <translation>No FTDI USB serial port carries the serial number &quot;%1&quot; (%2 found).</translation>
    </message>
    <message>
        <source>--port needs the path of a serial device, for example --port /dev/ttyUSB0</source>
        <translation>--port needs the path of a serial device, for example --port /dev/ttyUSB0</translation>
    </message>
    <message>
        <source>--monitor needs the name of a monitor, for example --monitor DP-1</source>
        <translation>--monitor needs the name of a monitor, for example --monitor DP-1</translation>
    </message>
    <message>
        <source>Unknown argument &quot;%1&quot;; the program takes --port PATH, --monitor NAME and --help</source>
        <translation>Unknown argument &quot;%1&quot;; the program takes --port PATH, --monitor NAME and --help</translation>
    </message>
    <message>
        <source>Unknown argument &quot;%1&quot;; the program takes --port PATH and --help</source>
        <translation>Unknown argument &quot;%1&quot;; the program takes --port PATH and --help</translation>
    </message>
    <message>
        <source>Cannot find the settings folder: neither XDG_CONFIG_HOME nor HOME names an absolute folder, and the current folder has no config.txt</source>
        <translation>Cannot find the settings folder: neither XDG_CONFIG_HOME nor HOME names an absolute folder, and the current folder has no config.txt</translation>
    </message>
    <message>
        <source>Cannot read the sample settings file %1: %2</source>
        <translation>Cannot read the sample settings file %1: %2</translation>
    </message>
    <message>
        <source>Cannot create the settings folder %1: %2</source>
        <translation>Cannot create the settings folder %1: %2</translation>
    </message>
    <message>
        <source>Cannot write the settings file %1: %2</source>
        <translation>Cannot write the settings file %1: %2</translation>
    </message>
    <message>
        <source>Cannot open the settings folder %1: %2</source>
        <translation>Cannot open the settings folder %1: %2</translation>
    </message>
    <message>
        <source>Cannot find the autostart folder: neither XDG_CONFIG_HOME nor HOME names an absolute folder</source>
        <translation>Cannot find the autostart folder: neither XDG_CONFIG_HOME nor HOME names an absolute folder</translation>
    </message>
    <message>
        <source>Cannot create the autostart folder %1: %2</source>
        <translation>Cannot create the autostart folder %1: %2</translation>
    </message>
    <message>
        <source>Cannot write the autostart entry %1: %2</source>
        <translation>Cannot write the autostart entry %1: %2</translation>
    </message>
    <message>
        <source>Cannot remove the autostart entry %1: %2</source>
        <translation>Cannot remove the autostart entry %1: %2</translation>
    </message>
    <message>
        <source>There is no X display to read the screen from: the DISPLAY environment variable is not set. Start Halovane from within a graphical X11 session.</source>
        <translation>There is no X display to read the screen from: the DISPLAY environment variable is not set. Start Halovane from within a graphical X11 session.</translation>
    </message>
    <message>
        <source>Cannot open the X display &quot;%1&quot; to read the screen from. Check that the X server is running and that this user may connect to it (DISPLAY and XAUTHORITY).</source>
        <translation>Cannot open the X display &quot;%1&quot; to read the screen from. Check that the X server is running and that this user may connect to it (DISPLAY and XAUTHORITY).</translation>
    </message>
    <message>
        <source>Too many X displays are open for screen capture at once.</source>
        <translation>Too many X displays are open for screen capture at once.</translation>
    </message>
    <message>
        <source>Cannot connect to the Wayland compositor &quot;%1&quot; to read the screen from. Start Halovane from within the graphical session (WAYLAND_DISPLAY and XDG_RUNTIME_DIR name the compositor&apos;s socket).</source>
        <translation>Cannot connect to the Wayland compositor &quot;%1&quot; to read the screen from. Start Halovane from within the graphical session (WAYLAND_DISPLAY and XDG_RUNTIME_DIR name the compositor&apos;s socket).</translation>
    </message>
    <message>
        <source>The Wayland compositor &quot;%1&quot; did not answer within %2 ms.</source>
        <translation>The Wayland compositor &quot;%1&quot; did not answer within %2 ms.</translation>
    </message>
    <message>
        <source>The Wayland compositor offers no shared memory (wl_shm) for screen copies.</source>
        <translation>The Wayland compositor offers no shared memory (wl_shm) for screen copies.</translation>
    </message>
    <message>
        <source>The Wayland compositor has no output (screen) to read.</source>
        <translation>The Wayland compositor has no output (screen) to read.</translation>
    </message>
    <message>
        <source>The compositor refused to copy the screen.</source>
        <translation>The compositor refused to copy the screen.</translation>
    </message>
    <message>
        <source>The compositor did not copy the screen within %1 ms.</source>
        <translation>The compositor did not copy the screen within %1 ms.</translation>
    </message>
    <message>
        <source>The compositor could not copy the screen.</source>
        <translation>The compositor could not copy the screen.</translation>
    </message>
    <message>
        <source>Sharing the screen with Halovane was declined, so Halovane cannot read the screen. It goes on running but does not change the lights. To let the lights follow the screen, choose &quot;Share the screen again&quot; in the menu of Halovane&apos;s icon in the notification area and allow it to share the whole screen, or start Halovane again.</source>
        <translation>Sharing the screen with Halovane was declined, so Halovane cannot read the screen. It goes on running but does not change the lights. To let the lights follow the screen, choose &quot;Share the screen again&quot; in the menu of Halovane&apos;s icon in the notification area and allow it to share the whole screen, or start Halovane again.</translation>
    </message>
    <message>
        <source>The screen is no longer shared with Halovane: the sharing was stopped. Halovane goes on running but no longer changes the lights. To let the lights follow the screen again, choose &quot;Share the screen again&quot; in the menu of Halovane&apos;s icon in the notification area, or start Halovane again.</source>
        <translation>The screen is no longer shared with Halovane: the sharing was stopped. Halovane goes on running but no longer changes the lights. To let the lights follow the screen again, choose &quot;Share the screen again&quot; in the menu of Halovane&apos;s icon in the notification area, or start Halovane again.</translation>
    </message>
    <message>
        <source>Halovane cannot read the screen of this Wayland session through the desktop portal: %1. Check that xdg-desktop-portal and the portal of your desktop (xdg-desktop-portal-gnome, xdg-desktop-portal-kde or xdg-desktop-portal-wlr) are installed, log out and in again, and start Halovane again.</source>
        <translation>Halovane cannot read the screen of this Wayland session through the desktop portal: %1. Check that xdg-desktop-portal and the portal of your desktop (xdg-desktop-portal-gnome, xdg-desktop-portal-kde or xdg-desktop-portal-wlr) are installed, log out and in again, and start Halovane again.</translation>
    </message>
    <message>
        <source>Halovane cannot receive the shared screen: %1. Start Halovane again; if this happens again, the desktop may share the screen only in a way Halovane cannot read.</source>
        <translation>Halovane cannot receive the shared screen: %1. Start Halovane again; if this happens again, the desktop may share the screen only in a way Halovane cannot read.</translation>
    </message>
    <message>
        <source>There is no monitor named &quot;%1&quot;. This display names none of its monitors.</source>
        <translation>There is no monitor named &quot;%1&quot;. This display names none of its monitors.</translation>
    </message>
    <message>
        <source>There is no monitor named &quot;%1&quot;. Monitors: %2.</source>
        <translation>There is no monitor named &quot;%1&quot;. Monitors: %2.</translation>
    </message>
    <message>
        <source>The monitor %1 was disconnected.</source>
        <translation>The monitor %1 was disconnected.</translation>
    </message>
    <message>
        <source>Cannot read %1: %2 The zones shown are the defaults; Save as writes them to another file.</source>
        <translation>Cannot read %1: %2 The zones shown are the defaults; Save as writes them to another file.</translation>
    </message>
    <message>
        <source>%1 is read-only: Save cannot write it; use Save as.</source>
        <translation>%1 is read-only: Save cannot write it; use Save as.</translation>
    </message>
    <message>
        <source>Editing %1.</source>
        <translation>Editing %1.</translation>
    </message>
    <message>
        <source>That layout does not fit: every zone must be at least 1 % long.</source>
        <translation>That layout does not fit: every zone must be at least 1 % long.</translation>
    </message>
    <message>
        <source>Saved %1 (%2). Halovane reads config.txt when it starts: start it again to use the new zones.</source>
        <translation>Saved %1 (%2). Halovane reads config.txt when it starts: start it again to use the new zones.</translation>
    </message>
    <message>
        <source>1 value changed</source>
        <translation>1 value changed</translation>
    </message>
    <message>
        <source>%1 values changed</source>
        <translation>%1 values changed</translation>
    </message>
    <message>
        <source>Not saved: %1 was changed by another program.</source>
        <translation>Not saved: %1 was changed by another program.</translation>
    </message>
    <message>
        <source>Not saved: %1 could not be read, so it is not written over. Save as writes the zones to another file.</source>
        <translation>Not saved: %1 could not be read, so it is not written over. Save as writes the zones to another file.</translation>
    </message>
    <message>
        <source>Not saved: Halovane refuses %1; correct it in a text editor first.</source>
        <translation>Not saved: Halovane refuses %1; correct it in a text editor first.</translation>
    </message>
    <message>
        <source>Not saved: Halovane would not read the new values back from %1 (it reads only its first 256 lines).</source>
        <translation>Not saved: Halovane would not read the new values back from %1 (it reads only its first 256 lines).</translation>
    </message>
    <message>
        <source>Not saved: %1. Save as writes the zones to another file.</source>
        <translation>Not saved: %1. Save as writes the zones to another file.</translation>
    </message>
    <message>
        <source>the old file could not be kept as %1.bak (%2)</source>
        <translation>the old file could not be kept as %1.bak (%2)</translation>
    </message>
    <message>
        <source>%1.new could not be written (%2)</source>
        <translation>%1.new could not be written (%2)</translation>
    </message>
    <message>
        <source>%1 could not be replaced (%2)</source>
        <translation>%1 could not be replaced (%2)</translation>
    </message>
    <message>
        <source>%1 has been changed by another program since the editor read it. Save over it anyway? Its other changes are then lost; the changed file is kept as %1.bak.</source>
        <translation>%1 has been changed by another program since the editor read it. Save over it anyway? Its other changes are then lost; the changed file is kept as %1.bak.</translation>
    </message>
    <message>
        <source>%1 has been changed by another program since it was read; Save will ask.</source>
        <translation>%1 has been changed by another program since it was read; Save will ask.</translation>
    </message>
    <message>
        <source>The zones have changes that are not saved. Save them to %1?</source>
        <translation>The zones have changes that are not saved. Save them to %1?</translation>
    </message>
    <message>
        <source>The zones have changes that are not saved, and %1 could not be read: save them to another file?</source>
        <translation>The zones have changes that are not saved, and %1 could not be read: save them to another file?</translation>
    </message>
    <message>
        <source>The zones have changes that cannot be saved: Halovane refuses %1. Quit without saving them?</source>
        <translation>The zones have changes that cannot be saved: Halovane refuses %1. Quit without saving them?</translation>
    </message>
    <message>
        <source>LEDs: the selected zones are lit white, the others are off.</source>
        <translation>LEDs: the selected zones are lit white, the others are off.</translation>
    </message>
    <message>
        <source>LEDs: showing the live colours.</source>
        <translation>LEDs: showing the live colours.</translation>
    </message>
    <message>
        <source>LEDs off: quit Halovane first (it keeps the LED controller open), then try again. The controller said: %1</source>
        <translation>LEDs off: quit Halovane first (it keeps the LED controller open), then try again. The controller said: %1</translation>
    </message>
    <message>
        <source>LEDs: off. %1 lights the selected zone, %2 shows the live colours.</source>
        <translation>LEDs: off. %1 lights the selected zone, %2 shows the live colours.</translation>
    </message>
    <message>
        <source>the controller could not be opened.</source>
        <translation>the controller could not be opened.</translation>
    </message>
    <message>
        <source>Place %1: %2 (LED 1)</source>
        <translation>Place %1: %2 (LED 1)</translation>
    </message>
    <message>
        <source>Place %1: %2 - not sent</source>
        <translation>Place %1: %2 - not sent</translation>
    </message>
    <message>
        <source>Place %1: %2</source>
        <translation>Place %1: %2</translation>
    </message>
    <message>
        <source>Not on the screen (no pixels): place %1. Select one with Tab and type its X, Y, W, H.</source>
        <translation>Not on the screen (no pixels): place %1. Select one with Tab and type its X, Y, W, H.</translation>
    </message>
    <message>
        <source>No zone selected: click a zone, or press Tab.</source>
        <translation>No zone selected: click a zone, or press Tab.</translation>
    </message>
    <message>
        <source>Place %1 of 14 in the frame: zone %2.</source>
        <translation>Place %1 of 14 in the frame: zone %2.</translation>
    </message>
    <message>
        <source>Not sent: &quot;Channels&quot; is %1.</source>
        <translation>Not sent: &quot;Channels&quot; is %1.</translation>
    </message>
    <message>
        <source>%1 zones selected: the arrows move them all.</source>
        <translation>%1 zones selected: the arrows move them all.</translation>
    </message>
    <message>
        <source>Drag a zone or its edge; arrows move, Shift+arrows resize, Tab next zone, Esc deselect, Ctrl+Z undo, Ctrl+Y redo, Ctrl+S save, Ctrl+T light zone, Ctrl+Shift+T live colours, F5 new picture, Ctrl+Q quit.</source>
        <translation>Drag a zone or its edge; arrows move, Shift+arrows resize, Tab next zone, Esc deselect, Ctrl+Z undo, Ctrl+Y redo, Ctrl+S save, Ctrl+T light zone, Ctrl+Shift+T live colours, F5 new picture, Ctrl+Q quit.</translation>
    </message>
    <message>
        <source>Halovane zones - %1</source>
        <translation>Halovane zones - %1</translation>
    </message>
    <message>
        <source>Halovane was restarted with the new zones.</source>
        <translation>Halovane was restarted with the new zones.</translation>
    </message>
    <message>
        <source>Halovane could not be restarted; end it and start it again yourself.</source>
        <translation>Halovane could not be restarted; end it and start it again yourself.</translation>
    </message>
    <message>
        <source>No picture of the screen: %1</source>
        <translation>No picture of the screen: %1</translation>
    </message>
    <message>
        <source>Paused picture: %1</source>
        <translation>Paused picture: %1</translation>
    </message>
    <message>
        <source>Halovane refuses %1: %2</source>
        <translation>Halovane refuses %1: %2</translation>
    </message>
    <message>
        <source>The key %1 on line %2 is not a number: correct it in a text editor and start the editor again; nothing can be saved.</source>
        <translation>The key %1 on line %2 is not a number: correct it in a text editor and start the editor again; nothing can be saved.</translation>
    </message>
    <message>
        <source>&quot;Channels&quot; is now %1 (it was %2), so that Halovane sends every zone of this layout; Save writes it.</source>
        <translation>&quot;Channels&quot; is now %1 (it was %2), so that Halovane sends every zone of this layout; Save writes it.</translation>
    </message>
</context>
<context>
    <name>ZoneEditor</name>
    <message>
        <source>Common layout</source>
        <translation>Common layout</translation>
    </message>
    <message>
        <source>Zones on the right edge:</source>
        <translation>Zones on the right edge:</translation>
    </message>
    <message>
        <source>Zones on the left edge:</source>
        <translation>Zones on the left edge:</translation>
    </message>
    <message>
        <source>Zones along the top:</source>
        <translation>Zones along the top:</translation>
    </message>
    <message>
        <source>Zones along the bottom:</source>
        <translation>Zones along the bottom:</translation>
    </message>
    <message>
        <source>Depth:</source>
        <translation>Depth:</translation>
    </message>
    <message>
        <source>Gap in the middle of the bottom (0: none):</source>
        <translation>Gap in the middle of the bottom (0: none):</translation>
    </message>
    <message>
        <source>Layout</source>
        <translation>Layout</translation>
    </message>
    <message>
        <source>4 right, 4 left, 3 top, 3 bottom, 10 % deep</source>
        <translation>4 right, 4 left, 3 top, 3 bottom, 10 % deep</translation>
    </message>
    <message>
        <source>The same with a 20 % gap for the monitor stand</source>
        <translation>The same with a 20 % gap for the monitor stand</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Save as...</source>
        <translation>Save as...</translation>
    </message>
    <message>
        <source>Zone editor</source>
        <translation>Zone editor</translation>
    </message>
    <message>
        <source>Save the zones as</source>
        <translation>Save the zones as</translation>
    </message>
    <message>
        <source>Halovane is running and reads config.txt only when it starts. Restart it now so that it uses the new zones?</source>
        <translation>Halovane is running and reads config.txt only when it starts. Restart it now so that it uses the new zones?</translation>
    </message>
    <message>
        <source>Quit without saving</source>
        <translation>Quit without saving</translation>
    </message>
    <message>
        <source>Light the selected zone</source>
        <translation>Light the selected zone</translation>
    </message>
    <message>
        <source>Show live colours</source>
        <translation>Show live colours</translation>
    </message>
    <message>
        <source>Common layout...</source>
        <translation>Common layout...</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>Refresh picture</source>
        <translation>Refresh picture</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>As in the sample config.txt (by side)</source>
        <translation>As in the sample config.txt (by side)</translation>
    </message>
    <message>
        <source>Bottom right corner</source>
        <translation>Bottom right corner</translation>
    </message>
    <message>
        <source>Top right corner</source>
        <translation>Top right corner</translation>
    </message>
    <message>
        <source>Top left corner</source>
        <translation>Top left corner</translation>
    </message>
    <message>
        <source>Bottom left corner</source>
        <translation>Bottom left corner</translation>
    </message>
    <message>
        <source>Clockwise</source>
        <translation>Clockwise</translation>
    </message>
    <message>
        <source>Counter-clockwise</source>
        <translation>Counter-clockwise</translation>
    </message>
    <message>
        <source>The strip (LED 1) starts at:</source>
        <translation>The strip (LED 1) starts at:</translation>
    </message>
    <message>
        <source>And runs, seen on the screen:</source>
        <translation>And runs, seen on the screen:</translation>
    </message>
    <message>
        <source>By side, the zones keep the frame order of config.txt: right from the bottom up, left from the top down, top from the left, bottom from the right. From a corner, place 1 is the zone at that corner and the places follow the strip. Unused zones become 0 wide; &quot;Channels&quot; is set to send the layout&apos;s zones.</source>
        <translation>By side, the zones keep the frame order of config.txt: right from the bottom up, left from the top down, top from the left, bottom from the right. From a corner, place 1 is the zone at that corner and the places follow the strip. Unused zones become 0 wide; &quot;Channels&quot; is set to send the layout&apos;s zones.</translation>
    </message>
</context>
</TS>
