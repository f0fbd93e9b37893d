"""Running the Linux Halovane for long measurements: a private Xvfb, a private D-Bus with
python3-dbusmock's login manager (both from the end-to-end suites' session support), the
program on a pseudo-terminal whose frames a thread reads and checks, and what /proc tells about
a process (CPU time, memory, descriptors, shared-memory segments). Used by the soak run
(soak_linux.py) and by scripts/bench-linux.

Every helper process is started here, ended here by its own pid, and killed by the kernel
should this Python process die first (PR_SET_PDEATHSIG)."""

import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e_linux",
                                "support"))
import linux_session as support  # noqa: E402

SYNC_BYTE = 0xFF
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")

# Children in process groups of their own, ended by pid (SIGTERM, then SIGKILL).
start_child = support._popen
stop_child = support._end


def wait_for(condition, seconds, step=0.1):
    """condition()'s first true value within `seconds`, else a false value."""
    return support.wait_for(condition, seconds, step)


class PrivateXServer(support.XServer):
    """An Xvfb on a free display number, for as long as the object lives; `name` is its display
    and `pid` the server's process, whose CPU time the measurements read."""

    def __init__(self, width=1920, height=1080):
        super().__init__(width, height)
        self.name = self.display
        self.pid = self.process.pid


class LoginManager(support.PrivateBus):
    """A private bus with the mock login manager on it; its log goes to a folder of its own."""

    def __init__(self):
        self._folder = tempfile.mkdtemp(prefix="halovane-bus-")
        try:
            super().__init__(self._folder)
        except Exception:
            shutil.rmtree(self._folder, ignore_errors=True)
            raise

    def holds_sleep_lock(self, who):
        """Whether `who` holds a delay lock on sleep."""
        return any(what == "sleep" and holder == who and mode == "delay"
                   for what, holder, _why, mode in self.inhibitors())

    def close(self):
        super().close()
        shutil.rmtree(self._folder, ignore_errors=True)


class FrameCounter:
    """Reads a byte stream of frames of `length` bytes from `fd` on a thread of its own and
    checks each: a whole frame starts with the sync byte; where a frame does not, it is counted
    as broken and the reader looks for the next sync byte. Keeps the counts, the latest frame
    and its arrival time, and up to 64 distinct frames, for the caller to read at any time."""

    def __init__(self, fd, length):
        self.fd = fd
        self.length = length
        self.frames = 0
        self.broken = 0
        self.bytes = 0
        self.last_frame = None
        self.last_frame_time = None
        self.distinct = set()
        self._pending = bytearray()
        self._lock = threading.Lock()
        self._stop = False
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop:
            try:
                ready = select.select([self.fd], [], [], 0.2)[0]
                if not ready:
                    continue
                chunk = os.read(self.fd, 65536)
            except OSError:
                # A pseudo-terminal's master reads EIO while no slave is open: wait.
                time.sleep(0.05)
                continue
            if not chunk:
                break
            now = time.monotonic()
            with self._lock:
                self.bytes += len(chunk)
                self._pending += chunk
                while len(self._pending) >= self.length:
                    if self._pending[0] != SYNC_BYTE:
                        self.broken += 1
                        sync = self._pending.find(SYNC_BYTE, 1)
                        del self._pending[:sync if sync > 0 else len(self._pending)]
                        continue
                    frame = bytes(self._pending[:self.length])
                    del self._pending[:self.length]
                    self.frames += 1
                    self.last_frame = frame
                    self.last_frame_time = now
                    if len(self.distinct) < 64:
                        self.distinct.add(frame)

    def count(self):
        with self._lock:
            return self.frames

    def snapshot(self):
        with self._lock:
            return {"frames": self.frames, "broken": self.broken, "bytes": self.bytes,
                    "left_over": len(self._pending), "distinct": len(self.distinct),
                    "last_frame": self.last_frame}

    def quiet_for(self, seconds):
        """Whether no frame has arrived for `seconds`."""
        with self._lock:
            last = self.last_frame_time
        return last is None or time.monotonic() - last >= seconds

    def stop(self):
        self._stop = True
        self._thread.join(2)


class PseudoTerminal:
    """A pseudo-terminal: the program opens `port`; the frames it writes are counted from the
    master. The slave stays open here too, so the master never reads EIO between the
    program's opens."""

    def __init__(self, frame_length):
        self.master, self.slave = os.openpty()
        self.port = os.ttyname(self.slave)
        self.counter = FrameCounter(self.master, frame_length)

    def close(self):
        self.counter.stop()
        os.close(self.master)
        os.close(self.slave)


def sample_config(path, period_ms):
    """The sample settings with the timer period set to `period_ms`."""
    with open(path, encoding="latin-1") as sample:
        text = sample.read()
    text, count = re.subn(r"TimerFrame = \d+;", "TimerFrame = %d;" % period_ms, text)
    if count != 1:
        raise RuntimeError("no TimerFrame line in " + path)
    return text


class Halovane:
    """The Linux program in a folder of its own (config.txt, resource/), on display `display`
    with its frames going to `port`. `bus` is the system bus address for power events (None:
    an address that leads nowhere, so the program runs without them). With `trace` the program
    writes its trace log (two lines per tick: timer off, timer on). With `wayland` (a
    WAYLAND_DISPLAY) it reads that compositor's screen instead, its window drawn off screen."""

    def __init__(self, binary, resources, config_text, display, port, alsa_config, bus=None,
                 prefix="halovane-linux-", trace=True, wayland=None):
        self.folder = tempfile.mkdtemp(prefix=prefix)
        shutil.copytree(resources, os.path.join(self.folder, "resource"))
        with open(os.path.join(self.folder, "config.txt"), "w", encoding="latin-1") as config:
            config.write(config_text)
        self.trace_path = os.path.join(self.folder, "trace.log")
        self.output_path = os.path.join(self.folder, "output.txt")
        env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "HALO_X11_NO_SHM", "HALO_TRACE_LOG"):
            env.pop(name, None)
        # No session bus: with no address at all libdbus would start one for the program (through
        # dbus-launch), which can outlive the X server.
        no_bus = "unix:path=" + os.path.join(self.folder, "no-bus")
        env.update({
            support.RUN_MARK: self.folder,
            "DISPLAY": display,
            "QT_QPA_PLATFORM": "xcb",
            "ALSA_CONFIG_PATH": alsa_config,
            "DBUS_SYSTEM_BUS_ADDRESS": bus or no_bus,
            "DBUS_SESSION_BUS_ADDRESS": no_bus,
        })
        if wayland is not None:
            env.pop("DISPLAY")
            env.update({"WAYLAND_DISPLAY": wayland, "XDG_SESSION_TYPE": "wayland",
                        "QT_QPA_PLATFORM": "offscreen"})
        if trace:
            env["HALO_TRACE_LOG"] = self.trace_path
        self._output = open(self.output_path, "wb")
        try:
            self.process = start_child([binary, "--port", port], cwd=self.folder, env=env,
                                       stdin=subprocess.DEVNULL, stdout=self._output,
                                       stderr=subprocess.STDOUT)
        except OSError:
            self._output.close()
            shutil.rmtree(self.folder, ignore_errors=True)
            raise
        self.pid = self.process.pid

    def trace(self):
        try:
            with open(self.trace_path, encoding="utf-8", errors="replace") as trace:
                return trace.read()
        except OSError:
            return ""

    def output(self):
        try:
            with open(self.output_path, encoding="utf-8", errors="replace") as output:
                return output.read()
        except OSError:
            return ""

    def main_window(self, display):
        """The X window id of the main window (225 x 462 at 96 DPI), or None."""
        env = dict(os.environ, DISPLAY=display)
        found = subprocess.run(["xdotool", "search", "--pid", str(self.pid)],
                               capture_output=True, text=True, env=env, timeout=20)
        best = None
        for window in found.stdout.split():
            geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                      capture_output=True, text=True, env=env, timeout=20)
            values = dict(line.split("=", 1) for line in geometry.stdout.split() if "=" in line)
            width, height = int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))
            # The tallest window of the process that is about as tall as wide x 2: the window.
            if width >= 100 and height >= 200 and (best is None or height > best[1]):
                best = (window, height, width)
        return best

    def click_close_label(self, display):
        """Clicks the "x" label (left 120, top 8, 89 x 41 in a 225 x 462 window)."""
        found = self.main_window(display)
        if not found:
            return False
        window, height, width = found
        x = (120 + 89 // 2) * width // 225
        y = (8 + 41 // 2) * height // 462
        env = dict(os.environ, DISPLAY=display)
        result = subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y),
                                 "click", "1"], env=env, capture_output=True, timeout=20)
        return result.returncode == 0

    def wait_exit(self, seconds):
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            return None

    def buses_left_behind(self):
        """The bus daemons started for the program that are still there once it has ended (and
        are ended now), as "name (pid N)"."""
        return support.end_left_behind("%s=%s" % (support.RUN_MARK, self.folder))

    def close(self, keep_folder=False):
        stop_child(self.process)
        self._output.close()
        if not keep_folder:
            shutil.rmtree(self.folder, ignore_errors=True)


# What /proc tells about a process.

def cpu_ticks(pid):
    """utime + stime of the whole process (all its threads), in clock ticks; None once gone."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    # Fields 14 and 15 of the line; the text after ")" starts with field 3.
    return int(fields[11]) + int(fields[12])


def _status_value(pid, field):
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def rss_kib(pid):
    return _status_value(pid, "VmRSS")


def threads(pid):
    return _status_value(pid, "Threads")


def open_descriptors(pid):
    try:
        return len(os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return None


def descriptor_targets(pid):
    """What each open file descriptor of the process refers to, for a report."""
    targets = {}
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                targets[int(fd)] = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                pass
    except OSError:
        pass
    return targets


def attached_segments(pid):
    """The System V shared-memory segments mapped into the process (/proc/pid/maps "SYSV")."""
    try:
        with open("/proc/%d/maps" % pid) as maps:
            return sum(1 for line in maps if "/SYSV" in line)
    except OSError:
        return None


def segments_created_by(pid):
    """The System V shared-memory segments that still exist and that `pid` created
    (/proc/sysvipc/shm, column cpid), also after the process has ended."""
    count = 0
    with open("/proc/sysvipc/shm") as table:
        header = table.readline().split()
        column = header.index("cpid")
        for line in table:
            fields = line.split()
            if len(fields) > column and int(fields[column]) == pid:
                count += 1
    return count
