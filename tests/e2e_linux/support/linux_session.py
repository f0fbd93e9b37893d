"""Running the kit's native Linux programs for end-to-end tests.

Every piece a run needs is private to it and ended with it: an Xvfb server on a free display
number, a pseudo-terminal whose slave side the program opens with --port and whose master side
the test reads, a working folder with config.txt and resource/, the program's trace log, an
ALSA configuration that appends every sound played to a file, and on request a tray host
(trayer), a private D-Bus daemon with python3-dbusmock's login manager on it, RandR monitors
side by side on the screen, and the X11 screen painter. Processes are ended by the ids this
module got when it started them. A bus daemon still there once its run has ended (one libdbus
started for a program without a session bus address, or a private bus not ended) is found by the
run's mark in its environment, ended, and fails the test.
"""

import ctypes
import ctypes.util
import fcntl
import glob
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest
import wave

STARTUP_TIMEOUT = 60
STEP_TIMEOUT = 30
TOOL_TIMEOUT = 30


def wait_for(predicate, timeout, interval=0.05):
    """Polls until predicate() is truthy; returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def stays_false(predicate, seconds, interval=0.05):
    """True when predicate() stays falsy for the whole of `seconds`."""
    return not wait_for(predicate, seconds, interval)


_PR_SET_PDEATHSIG = 1


def _die_with_parent():
    """Runs in the child between fork and exec: the kernel kills the child should this test
    process die first (a test run cut short by its timeout leaves nothing behind)."""
    ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def _popen(args, **options):
    """Starts a helper or a program under test in a process group of its own."""
    return subprocess.Popen(args, preexec_fn=_die_with_parent, start_new_session=True,
                            **options)


def _end(process, grace=5):
    """Ends a process this module started (SIGTERM, then SIGKILL) and reaps it."""
    if process is None or process.poll() is not None:
        return
    try:
        process.send_signal(signal.SIGTERM)
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=30)
    except ProcessLookupError:
        pass


# Every process started for a run has this variable in its environment, naming the run's
# folder, and so has whatever those processes start in turn: what a run left behind is told by it
# from the processes of the suites that CTest runs beside it.
RUN_MARK = "HALO_E2E_RUN"
# A program that finds no session bus address has libdbus start one through dbus-launch, whose
# daemon can outlive the X server it was started for; a bus a test starts and does not end stays
# too.
BUS_PROGRAMS = ("dbus-daemon", "dbus-launch")


def marked_processes(mark, names=BUS_PROGRAMS):
    """(pid, name) of the processes called one of `names` whose environment holds `mark`, a
    "NAME=value" line."""
    wanted = mark.encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % entry) as comm:
                name = comm.read().strip()
            if name not in names:
                continue
            with open("/proc/%s/environ" % entry, "rb") as environ:
                if wanted in environ.read().split(b"\0"):
                    found.append((int(entry), name))
        except OSError:
            continue  # gone meanwhile, or not ours to read
    return found


def end_left_behind(mark, grace=10):
    """The bus processes holding `mark` that are still there `grace` seconds after their run
    ended (a bus going down with its clients may take a moment), as "name (pid N)"; ends them,
    so that a failed run leaves nothing either."""
    left = [] if wait_for(lambda: not marked_processes(mark), grace) else marked_processes(mark)
    for pid, _ in left:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    return ["%s (pid %d)" % (name, pid) for pid, name in left]


def _read_line(stream, timeout):
    """One line from a child's pipe, waiting at most `timeout` seconds; "" when none came."""
    fd = stream.fileno()
    deadline = time.monotonic() + timeout
    data = b""
    while b"\n" not in data:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return ""
        chunk = os.read(fd, 1)
        if not chunk:
            return ""
        data += chunk
    return data.decode("latin-1").strip()


class XServer:
    """A private Xvfb server, 24-bit TrueColor, on a display number the server picks."""

    def __init__(self, width, height):
        self.size = (width, height)
        read_end, write_end = os.pipe()
        self.process = _popen(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp",
             "-screen", "0", "%dx%dx24" % (width, height)],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end, "rb", buffering=0) as report:
            number = _read_line(report, STARTUP_TIMEOUT)
        if not number:
            _end(self.process)
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def close(self):
        _end(self.process)


class PrivateBus:
    """A dbus-daemon of its own with python3-dbusmock's logind template on it, standing in for
    the system bus; the test talks to the mock with dbus-python (Debian's /usr/bin/python3)."""

    SERVICE = "org.freedesktop.login1"
    PATH = "/org/freedesktop/login1"
    MANAGER = "org.freedesktop.login1.Manager"

    def __init__(self, folder):
        import dbus  # Debian's python3-dbus, which python3-dbusmock brings
        self._dbus = dbus
        self.mock = None
        self.daemon = _popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            env=dict(os.environ, **{RUN_MARK: folder}), stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.address = _read_line(self.daemon.stdout, STARTUP_TIMEOUT)
        if not self.address:
            self.close()
            raise RuntimeError("dbus-daemon did not start")
        self.bus = dbus.bus.BusConnection(self.address)
        log = open(os.path.join(folder, "logind-mock.log"), "wb")
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address)
        self.mock = _popen(
            ["/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"],
            env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        log.close()
        if not wait_for(lambda: self.bus.name_has_owner(self.SERVICE), STARTUP_TIMEOUT, 0.1):
            self.close()
            raise RuntimeError("the mock login manager did not start")

    def _object(self):
        return self.bus.get_object(self.SERVICE, self.PATH)

    def prepare_for_sleep(self, start):
        """Sends PrepareForSleep(start) from the mock, which owns the login manager's name."""
        self._object().EmitSignal(self.MANAGER, "PrepareForSleep", "b",
                                  [self._dbus.Boolean(start)],
                                  dbus_interface="org.freedesktop.DBus.Mock")

    def inhibitors(self):
        """The locks the mock holds as (what, who, why, mode) tuples."""
        listed = self._object().ListInhibitors(dbus_interface=self.MANAGER)
        return [(str(what), str(who), str(why), str(mode))
                for what, who, why, mode, _uid, _pid in listed]

    def close(self):
        if getattr(self, "bus", None) is not None:
            self.bus.close()
            self.bus = None
        _end(self.mock)
        _end(self.daemon)
        if self.daemon.stdout is not None:
            self.daemon.stdout.close()


class Pty:
    """A pseudo-terminal standing in for the LED controller's serial port. A thread reads the
    master side into a buffer; the slave side stays open here too, so that the terminal
    outlives the program's own opens and closes."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        for fd in (self.master, self.slave):
            fcntl.fcntl(fd, fcntl.F_SETFD, fcntl.fcntl(fd, fcntl.F_GETFD) | fcntl.FD_CLOEXEC)
        self._data = bytearray()
        self._lock = threading.Lock()
        self._stop = False
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop:
            if not select.select([self.master], [], [], 0.05)[0]:
                continue
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                time.sleep(0.01)
                continue
            with self._lock:
                self._data += chunk

    def data(self):
        with self._lock:
            return bytes(self._data)

    # What the controller's serial link needs: 115200 baud, 8 data bits, 1 stop bit, no
    # parity, no flow control, and raw output (no byte changed on its way).
    CONTROLLER_SETTINGS = {"baud": 115200, "data bits": 8, "stop bits": 1, "parity": False,
                           "rts/cts": False, "xon/xoff": False, "output processing": False}

    def settings(self):
        """The settings the program made on the port, read from the master side."""
        iflag, oflag, cflag, _, ispeed, ospeed, _ = termios.tcgetattr(self.master)
        speeds = {getattr(termios, "B%d" % rate): rate
                  for rate in (9600, 19200, 38400, 57600, 115200, 230400)}
        sizes = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}
        return {
            "baud": speeds.get(ospeed) if ispeed == ospeed else (ispeed, ospeed),
            "data bits": sizes[cflag & termios.CSIZE],
            "stop bits": 2 if cflag & termios.CSTOPB else 1,
            "parity": bool(cflag & termios.PARENB),
            "rts/cts": bool(cflag & termios.CRTSCTS),
            "xon/xoff": bool(iflag & (termios.IXON | termios.IXOFF)),
            "output processing": bool(oflag & termios.OPOST),
        }

    def close_master(self):
        """Closes the master side: the program's next call on the port fails as if the
        controller had been unplugged. The bytes read so far stay readable."""
        if self.master is not None:
            self._stop = True
            self._thread.join(timeout=10)
            os.close(self.master)
            self.master = None

    def close(self):
        self.close_master()
        if self.slave is not None:
            os.close(self.slave)
            self.slave = None


def split_frames(data, length):
    """The frames in `data`, a stream of `length`-byte frames from its first byte on. The sync
    byte 0xFF may appear among the colour bytes too, so frames are cut by length, never by
    searching for it; every frame must begin with it. A last, incomplete frame is left out."""
    if length <= 0:
        raise ValueError("frame length %d" % length)
    frames = [data[i:i + length] for i in range(0, len(data) - length + 1, length)]
    for index, frame in enumerate(frames):
        if frame[0] != 0xFF:
            raise AssertionError("frame %d does not begin with the sync byte: %s (stream %s...)"
                                 % (index, frame.hex(), data[:4 * length].hex()))
    return frames


def ftdi_present():
    """Whether the machine has what the programs' driver choice finds without --port: the
    vendor's driver library or an FTDI USB serial port."""
    if ctypes.util.find_library("ftd2xx"):
        return True
    for vendor in glob.glob("/sys/class/tty/*/device/../../idVendor"):
        with open(vendor) as text:
            if text.read().strip() == "0403":
                return True
    return False


def wave_data(path):
    """The sample bytes of a WAV file, as a player hands them to the sound device."""
    with wave.open(path, "rb") as sound:
        return sound.readframes(sound.getnframes())


def split_sounds(played, sounds):
    """Names the sounds in `played`, the bytes of every sound played one after the other.
    `sounds` maps names to sample bytes. Raises AssertionError when the bytes are not a sequence
    of whole known sounds."""
    names = []
    offset = 0
    while offset < len(played):
        for name, samples in sorted(sounds.items(), key=lambda item: -len(item[1])):
            if samples and played.startswith(samples, offset):
                names.append(name)
                offset += len(samples)
                break
        else:
            raise AssertionError("bytes %d.. of the sound output are none of the sounds (after %s)"
                                 % (offset, names))
    return names


class _ClientMessage(ctypes.Structure):
    """Xlib's XClientMessageEvent, with 32-bit data."""
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    """Xlib's XEvent: 24 longs whatever the kind."""
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


def send_delete_window(display_name, window):
    """Sends WM_DELETE_WINDOW to the window through Xlib, as a window manager's close box
    does; there is no window manager on the test's display to do it."""
    xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.POINTER(_Event)]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(display_name.encode())
    if not display:
        raise AssertionError("cannot open the display " + display_name)
    try:
        event = _Event()
        event.client.type = 33  # ClientMessage
        event.client.window = window
        event.client.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        if not xlib.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
            raise AssertionError("XSendEvent failed")
        xlib.XSync(display, 0)
    finally:
        xlib.XCloseDisplay(display)


class _MonitorInfo(ctypes.Structure):
    """libXrandr's XRRMonitorInfo."""
    _fields_ = [("name", ctypes.c_ulong), ("primary", ctypes.c_int), ("automatic", ctypes.c_int),
                ("noutput", ctypes.c_int), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int), ("mwidth", ctypes.c_int),
                ("mheight", ctypes.c_int), ("outputs", ctypes.POINTER(ctypes.c_ulong))]


class _ScreenResources(ctypes.Structure):
    """The start of libXrandr's XRRScreenResources, up to its outputs."""
    _fields_ = [("timestamp", ctypes.c_ulong), ("configTimestamp", ctypes.c_ulong),
                ("ncrtc", ctypes.c_int), ("crtcs", ctypes.POINTER(ctypes.c_ulong)),
                ("noutput", ctypes.c_int), ("outputs", ctypes.POINTER(ctypes.c_ulong))]


def define_monitors(display_name, monitors):
    """Defines RandR 1.5 monitors on an X server, in the order given: `monitors` holds
    (name, x, y, width, height, primary) tuples. The first one takes over the server's output,
    so that the output's own monitor (the whole screen) is no longer listed. Xvfb keeps such
    monitors and lists them to clients (`xrandr --setmonitor` does not get them there), while
    it still has one screen: the root window spans every monitor."""
    xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
    xrandr = ctypes.CDLL(ctypes.util.find_library("Xrandr"))
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xrandr.XRRGetScreenResources.restype = ctypes.POINTER(_ScreenResources)
    xrandr.XRRGetScreenResources.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xrandr.XRRFreeScreenResources.argtypes = [ctypes.POINTER(_ScreenResources)]
    xrandr.XRRAllocateMonitor.restype = ctypes.POINTER(_MonitorInfo)
    xrandr.XRRAllocateMonitor.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xrandr.XRRSetMonitor.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_MonitorInfo)]
    xrandr.XRRFreeMonitors.argtypes = [ctypes.POINTER(_MonitorInfo)]
    display = xlib.XOpenDisplay(display_name.encode())
    if not display:
        raise AssertionError("cannot open the display " + display_name)
    try:
        root = xlib.XDefaultRootWindow(display)
        resources = xrandr.XRRGetScreenResources(display, root)
        if not resources or resources.contents.noutput < 1:
            raise AssertionError("the X server %s has no RandR output" % display_name)
        for index, (name, x, y, width, height, primary) in enumerate(monitors):
            monitor = xrandr.XRRAllocateMonitor(display, 1 if index == 0 else 0)
            info = monitor.contents
            info.name = xlib.XInternAtom(display, name.encode(), 0)
            info.primary = 1 if primary else 0
            info.x, info.y, info.width, info.height = x, y, width, height
            info.mwidth, info.mheight = width // 4, height // 4  # 0.25 mm pixels
            if index == 0:
                info.outputs[0] = resources.contents.outputs[0]
            xrandr.XRRSetMonitor(display, root, monitor)
            xrandr.XRRFreeMonitors(monitor)
        xrandr.XRRFreeScreenResources(resources)
        xlib.XSync(display, 0)
    finally:
        xlib.XCloseDisplay(display)


def monitor_patches(monitors, pictures):
    """The screen painter's rectangles that paint `pictures` on `monitors` (tuples as
    define_monitors takes them): `pictures` maps a monitor's name to rectangles X,Y,W,H,RRGGBB
    relative to that monitor's top-left corner; each picture is cut to its monitor."""
    places = {m[0]: m[1:5] for m in monitors}
    patches = []
    for name, rectangles in pictures.items():
        left, top, width, height = places[name]
        for rectangle in rectangles:
            x, y, w, h, colour = rectangle.split(",")
            x0, y0 = max(int(x), 0), max(int(y), 0)
            x1, y1 = min(int(x) + int(w), width), min(int(y) + int(h), height)
            if x1 > x0 and y1 > y0:
                patches.append("%d,%d,%d,%d,%s" % (left + x0, top + y0, x1 - x0, y1 - y0, colour))
    return patches


class Session:
    """One program run: a working folder, a private X server, a pseudo-terminal port, and the
    processes started for it."""

    def __init__(self, prefix, screen=(1920, 1080)):
        self.folder = tempfile.mkdtemp(prefix=prefix)
        self.trace_path = os.path.join(self.folder, "trace.log")
        self.output_path = os.path.join(self.folder, "output.txt")
        self.sound_path = os.path.join(self.folder, "sounds.raw")
        self.process = None
        self.helpers = []
        self.bus = None
        self.pty = None
        self.left_behind = []
        self.xserver = XServer(*screen)
        self.env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DBUS_SESSION_BUS_ADDRESS",
                     "DBUS_SYSTEM_BUS_ADDRESS", "QT_QPA_PLATFORM", "SESSION_MANAGER"):
            self.env.pop(name, None)
        # Nothing of the user's desktop reaches the run: no buses (the system bus only when a
        # private one is started; naming one that is not there also keeps libdbus from
        # launching a session bus of its own), the X platform plugin, and the ALSA
        # configuration made here.
        no_bus = "unix:path=" + os.path.join(self.folder, "no-bus")
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = no_bus
        self.env["DBUS_SESSION_BUS_ADDRESS"] = no_bus
        self.env.update({
            RUN_MARK: self.folder,
            "DISPLAY": self.xserver.display,
            "HALO_TRACE_LOG": self.trace_path,
            "QT_QPA_PLATFORM": "xcb",
            "ALSA_CONFIG_PATH": os.path.join(self.folder, "asound.conf"),
            "HOME": self.folder,
            "XDG_RUNTIME_DIR": self.folder,
            "XDG_CONFIG_HOME": os.path.join(self.folder, ".config"),
        })
        os.chmod(self.folder, 0o700)  # Qt wants a private runtime folder
        with open(self.env["ALSA_CONFIG_PATH"], "w") as conf:
            # Every sound goes to the null device and, byte for byte, to the end of one file.
            conf.write('pcm.!default {\n  type file\n  slave.pcm "null"\n'
                       '  file "|cat >> %s"\n  format "raw"\n}\n'
                       'pcm.null { type null }\n' % self.sound_path)

    # Files.
    def copy(self, source, name=None):
        target = os.path.join(self.folder, name or os.path.basename(source))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if os.path.isdir(source):
            shutil.copytree(source, target)
        else:
            shutil.copy(source, target)
        return target

    def write(self, name, text):
        with open(os.path.join(self.folder, name), "wb") as out:
            out.write(text.encode("latin-1") if isinstance(text, str) else text)

    def remove(self, name):
        path = os.path.join(self.folder, name)
        if os.path.isdir(path):
            shutil.rmtree(path)
        elif os.path.exists(path):
            os.remove(path)

    def trace_text(self):
        try:
            with open(self.trace_path, encoding="utf-8", errors="replace") as log:
                return log.read()
        except FileNotFoundError:
            return ""

    def trace(self):
        """The trace lines without their leading milliseconds. A box text with a line break
        continues on the next line, which is kept as it is."""
        lines = []
        for line in self.trace_text().splitlines():
            head, _, rest = line.partition(" ")
            lines.append(rest if head.isdigit() and rest else line)
        return lines

    def has_trace(self, line):
        return line in self.trace()

    def wait_trace(self, line, timeout=STEP_TIMEOUT, count=1):
        return wait_for(lambda: self.trace().count(line) >= count, timeout)

    def output(self):
        try:
            with open(self.output_path, encoding="utf-8", errors="replace") as out:
                return out.read()
        except FileNotFoundError:
            return ""

    def played(self, sounds):
        """The names of the sounds played so far, in order, from the ALSA output file."""
        try:
            with open(self.sound_path, "rb") as out:
                data = out.read()
        except FileNotFoundError:
            return []
        return split_sounds(data, sounds)

    # Processes.
    def open_port(self):
        self.pty = Pty()
        return self.pty.path

    def start(self, program, *args, extra_env=None):
        env = dict(self.env)
        env.update(extra_env or {})
        with open(self.output_path, "ab") as output:
            self.process = _popen(
                [program, *args], cwd=self.folder, env=env, stdin=subprocess.DEVNULL,
                stdout=output, stderr=subprocess.STDOUT)
        return self.process

    def start_helper(self, args, stdin=subprocess.DEVNULL, stdout=None, env=None):
        with open(self.output_path, "ab") as output:
            helper = _popen(
                args, cwd=self.folder, env=env or self.env, stdin=stdin,
                stdout=stdout if stdout is not None else output, stderr=output)
        self.helpers.append(helper)
        return helper

    def start_bus(self):
        """Starts the private system bus with the mock login manager; the program started
        after this finds it through DBUS_SYSTEM_BUS_ADDRESS."""
        self.bus = PrivateBus(self.folder)
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = self.bus.address
        return self.bus

    def running(self):
        return self.process is not None and self.process.poll() is None

    def wait_exit(self, timeout=STEP_TIMEOUT):
        try:
            self.process.wait(timeout=timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def sanitizer_report(self):
        """What AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer said, if anything."""
        text = self.output()
        markers = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")
        return text if any(marker in text for marker in markers) else ""

    # The X display.
    def x(self, *args, timeout=TOOL_TIMEOUT):
        """Runs an X client tool (xdotool, xwininfo, xprop) on the session's display; returns
        (exit status, output)."""
        result = subprocess.run(list(args), env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                timeout=timeout)
        return result.returncode, result.stdout.decode("utf-8", "replace")

    def find_windows(self, *search):
        """Ids of the windows `xdotool search` finds with the given options (all windows,
        mapped or not)."""
        code, out = self.x("xdotool", "search", *search)
        return [int(word) for word in out.split() if word.isdigit()] if code == 0 else []

    def window_info(self, window):
        """xwininfo's facts of a window: absolute position, size and map state."""
        code, out = self.x("xwininfo", "-id", str(window))
        if code != 0:
            return None
        info = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            info[key.strip()] = value.strip()
        return {
            "x": int(info["Absolute upper-left X"]),
            "y": int(info["Absolute upper-left Y"]),
            "width": int(info["Width"]),
            "height": int(info["Height"]),
            "map_state": info["Map State"],
        }

    def viewable(self, window):
        info = self.window_info(window)
        return info is not None and info["map_state"] == "IsViewable"

    def property(self, window, name):
        code, out = self.x("xprop", "-id", str(window), name)
        return out.strip() if code == 0 else ""

    def window_name(self, window):
        """The window's _NET_WM_NAME as text; xprop may write its bytes beyond ASCII as octal
        escapes."""
        code, out = self.x("xprop", "-id", str(window), "-notype", "_NET_WM_NAME")
        found = re.search(r'= "(.*)"$', out.strip(), re.S) if code == 0 else None
        if not found:
            return ""
        raw = found.group(1).encode("utf-8", "surrogateescape")
        raw = re.sub(rb"\\([0-7]{3})", lambda m: bytes([int(m.group(1), 8)]), raw)
        return raw.decode("utf-8", "replace").replace('\\"', '"')

    def click(self, x, y):
        """A left click of the pointer (XTEST) at the absolute position."""
        code, out = self.x("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")
        if code != 0:
            raise AssertionError("xdotool click failed: " + out)

    def keys(self, window, *keys, repeat=1):
        """Gives the window the input focus and types the keys (XTEST)."""
        code, out = self.x("xdotool", "windowfocus", "--sync", str(window))
        if code != 0:
            raise AssertionError("xdotool windowfocus failed: " + out)
        code, out = self.x("xdotool", "key", "--delay", "20", "--repeat", str(repeat), *keys)
        if code != 0:
            raise AssertionError("xdotool key failed: " + out)

    def ask_to_close(self, window):
        """Asks the window to close as a window manager does for its close box: a
        WM_DELETE_WINDOW message of the WM_PROTOCOLS protocol."""
        send_delete_window(self.env["DISPLAY"], window)

    def close_box(self, caption):
        """Presses Return in the message box with this caption; True once the program has
        traced that a box was closed."""
        closed = self.trace().count("box closed")
        # The main window may carry the same caption: the box is the dialog among them. A
        # caption beyond ASCII (a translated one) is compared as the window's UTF-8 name, which
        # xdotool's pattern does not see in every locale.
        pattern = "^%s$" % re.escape(caption) if caption.isascii() else ""
        boxes = wait_for(lambda: [
            w for w in self.find_windows("--onlyvisible", "--name", pattern)
            if self.viewable(w) and "_NET_WM_WINDOW_TYPE_DIALOG" in
            self.property(w, "_NET_WM_WINDOW_TYPE") and
            (caption.isascii() or self.window_name(w) == caption)], STEP_TIMEOUT)
        if not boxes:
            return False
        # Pressed again should a key arrive before the box takes input.
        for _ in range(5):
            if not self.viewable(boxes[0]):
                break
            try:
                self.keys(boxes[0], "Return")
            except AssertionError:
                pass  # the box went meanwhile
            if self.wait_trace("box closed", 5, closed + 1):
                return True
        return self.wait_trace("box closed", STEP_TIMEOUT, closed + 1)

    def start_tray(self):
        """Starts trayer, an XEmbed tray host, at the top right of the screen."""
        tray = self.start_helper(["trayer", "--edge", "top", "--align", "right",
                                  "--widthtype", "request", "--height", "24"])
        if not wait_for(lambda: self.tray_window(), STARTUP_TIMEOUT):
            raise AssertionError("trayer did not start")
        return tray

    def tray_window(self):
        windows = [w for w in self.find_windows("--class", "trayer") if self.viewable(w)]
        return windows[0] if windows else None

    def docked_icons(self):
        """The viewable 22x22 windows inside trayer's window, the icons docked in it, as
        (window, xwininfo facts) pairs."""
        tray = self.tray_window()
        if tray is None:
            return []
        code, out = self.x("xwininfo", "-tree", "-id", str(tray))
        if code != 0:
            return []
        icons = []
        for line in out.splitlines():
            match = re.match(r"^\s+(0x[0-9a-f]+) .*\s(\d+)x(\d+)\+-?\d+\+-?\d+\s", line + " ")
            if match is None or (match.group(2), match.group(3)) != ("22", "22"):
                continue
            window = int(match.group(1), 16)
            info = self.window_info(window)
            if info is not None and info["map_state"] == "IsViewable":
                icons.append((window, info))
        return icons

    def define_monitors(self, monitors):
        """Two or more RandR monitors on this session's screen; see define_monitors."""
        define_monitors(self.xserver.display, monitors)

    def paint(self, painter, patches):
        """Starts the screen painter with the rectangles and waits until the screen shows
        them exactly."""
        helper = self.start_helper([painter, *patches], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE)
        if _read_line(helper.stdout, STARTUP_TIMEOUT) != "ready":
            raise AssertionError("the screen painter did not paint: " + self.output())
        return helper

    def close(self, keep=False):
        _end(self.process)
        for helper in reversed(self.helpers):
            _end(helper)
            for stream in (helper.stdin, helper.stdout):
                if stream is not None:
                    stream.close()
        if self.bus is not None:
            self.bus.close()
        if self.pty is not None:
            self.pty.close()
        self.xserver.close()
        self.left_behind += end_left_behind("%s=%s" % (RUN_MARK, self.folder))
        if not keep:
            shutil.rmtree(self.folder, ignore_errors=True)


class SessionTestCase(unittest.TestCase):
    """Test cases that run programs in sessions: every session made with `session()` is closed
    after the test, and a sanitizer's report in a program's output fails the test, as does a
    bus daemon that a run left behind.
    HALO_E2E_KEEP=1 keeps each run's folder (trace, output, sounds) for a look."""

    def setUp(self):
        self.sessions = []

    def tearDown(self):
        keep = os.environ.get("HALO_E2E_KEEP") == "1"
        reports = []
        left_behind = []
        for session in self.sessions:
            reports.append(session.sanitizer_report())
            session.close(keep=keep)
            left_behind += session.left_behind
            if keep:
                print("kept " + session.folder, file=sys.stderr)
        self.assertEqual([r for r in reports if r], [], "a sanitizer reported a fault")
        self.assertEqual(left_behind, [], "bus daemons outlived their run")

    def keep_session(self, session):
        self.sessions.append(session)
        return session
