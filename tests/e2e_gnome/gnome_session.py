"""A real GNOME desktop for the end-to-end tests, headless and private to one test run.

GnomeSession starts, in a runtime folder of its own (mode 0700) and on a session bus of its
own: pipewire, wireplumber and `mutter --headless --wayland --no-x11 --virtual-monitor WxH`
(or gnome-shell, which also needs a system bus), with XDG_CURRENT_DESKTOP=GNOME so that the
desktop portal (xdg-desktop-portal with xdg-desktop-portal-gnome) and the permission store
come up through D-Bus activation when a program first calls them. Every process is started in
a process group of its own and ended by it; the bus's activated services are children of the
bus and end with its group.

The desktop must not run as root (gnome-shell refuses; the portal's dialog is a GTK program
of the user's): become_test_user() re-runs the calling test as the unprivileged user
"halotest", made without a home when it is missing, so that the test, the desktop and the
program under test are one user, as on a real desktop.

Also here: the pieces of the desktop a test drives as a person or as the desktop would.
- Painter: a fullscreen window of tools/scene_painter_wayland that shows exact rectangles
  (a Wayland client of the compositor; nothing else is on a plain mutter's monitor).
- answer_share_dialog(): the portal's "Screen Share" dialog answered through AT-SPI, as a
  person does it with the mouse: the monitor chosen, nothing else ticked, "Share" pressed.
- The ScreenCast sessions of mutter, which the portal's sessions stand on: listed and stopped
  from the desktop's side (what GNOME's "stop sharing" does).
- RemoteDesktop: pointer moves, as a person's mouse would make them.
- DisplayConfig: the monitor's scale changed during a cast.
- The login manager's PrepareForSleep from a python3-dbusmock logind on a system bus of its
  own (linux_session.PrivateBus).
"""

import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e_linux",
                                "support"))
from linux_session import (RUN_MARK, STARTUP_TIMEOUT, STEP_TIMEOUT, _read_line,  # noqa: E402
                           end_left_behind, wait_for)

TEST_USER = "halotest"
SKIP = 77  # CTest's skip code in these suites

MUTTER_SERVICE = "org.gnome.Mutter.ScreenCast"
MUTTER_PATH = "/org/gnome/Mutter/ScreenCast"
REMOTE_DESKTOP = "org.gnome.Mutter.RemoteDesktop"
DISPLAY_CONFIG = "org.gnome.Mutter.DisplayConfig"
PORTAL = "org.freedesktop.portal.Desktop"
PERMISSION_STORE = "org.freedesktop.impl.portal.PermissionStore"


def skip(reason):
    print("gnome_session: SKIPPED: " + reason, file=sys.stderr)
    sys.exit(SKIP)


def become_test_user():
    """Run as root, re-runs this program as TEST_USER (with the same arguments and a plain
    environment) and exits with its status; run as anyone else, returns."""
    if os.getuid() != 0:
        return
    try:
        pwd.getpwnam(TEST_USER)
    except KeyError:
        made = subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir",
                               "/nonexistent", "--shell", "/usr/sbin/nologin", TEST_USER])
        if made.returncode != 0:
            skip("cannot make the unprivileged user " + TEST_USER)
    keep = {name: os.environ[name] for name in ("PATH", "LANG", "LC_ALL", "LANGUAGE",
                                                 "HALO_E2E_KEEP", "HALO_GNOME_SHELL",
                                                 "ASAN_OPTIONS", "UBSAN_OPTIONS")
            if name in os.environ}
    command = ["runuser", "-u", TEST_USER, "--", "env", "-i"]
    command += ["%s=%s" % item for item in keep.items()]
    command += ["/usr/bin/python3"] + sys.argv
    sys.exit(subprocess.run(command).returncode)


def _start(args, env, log, **options):
    """A desktop process in a process group of its own, its output in `log`."""
    return subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=log,
                            stderr=subprocess.STDOUT, start_new_session=True, **options)


def _end_group(process, grace=5):
    """Ends `process` and everything in its process group: SIGTERM, then SIGKILL."""
    if process is None:
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=grace)
            # The leader is gone; members that outlived it get the same signal.
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            return
        except subprocess.TimeoutExpired:
            continue


class GnomeSession:
    """A headless GNOME desktop: see the module's text. `size` is the virtual monitor's."""

    def __init__(self, size=(1920, 1080), shell=False):
        import dbus  # Debian's python3-dbus
        self._dbus = dbus
        if shutil.which("mutter") is None or (shell and shutil.which("gnome-shell") is None):
            skip("mutter (or gnome-shell) is not installed")
        self.size = size
        self.shell = shell
        self.runtime = tempfile.mkdtemp(prefix="halo-gnome-")
        os.chmod(self.runtime, 0o700)
        self.home = os.path.join(self.runtime, "home")
        os.makedirs(os.path.join(self.home, ".config"))
        self.wayland_display = "halo-gnome-0"
        self._processes = []
        self._logs = {}
        self.system_bus = None
        self.left_behind = []
        try:
            self._start_all()
        except BaseException:
            self.close()
            raise

    def log_path(self, name):
        return os.path.join(self.runtime, name + ".log")

    def log(self, name):
        try:
            with open(self.log_path(name), errors="replace") as text:
                return text.read()
        except OSError:
            return ""

    def _spawn(self, name, args, env=None):
        log = open(self.log_path(name), "ab")
        process = _start(args, env if env is not None else self.env, log)
        log.close()
        self._processes.append((name, process))
        return process

    def _start_all(self):
        self.env = {
            # Passed on to whatever the desktop starts, its buses' activated services too.
            RUN_MARK: self.runtime,
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CURRENT_DESKTOP": "GNOME",
            "XDG_SESSION_TYPE": "wayland",
            "WAYLAND_DISPLAY": self.wayland_display,
            "LANG": "C.UTF-8",
            # Settings live in memory: no dconf service writes into the user's files.
            "GSETTINGS_BACKEND": "memory",
            # The portal's dialog and the desktop speak to AT-SPI; nothing plays sound.
            "GTK_A11Y": "atspi",
            "NO_AT_BRIDGE": "0",
        }
        if self.shell:
            self._start_system_bus()
        bus = self._spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                   "--print-address=1"])
        # The address is the bus's first line of output.
        bus.stdout = None
        address = wait_for(lambda: self._bus_address(), STARTUP_TIMEOUT, 0.05)
        if not address:
            raise RuntimeError("the session bus did not start: " + self.log("dbus"))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.bus = self._dbus.bus.BusConnection(address)
        self.pipewire = self._spawn("pipewire", ["pipewire"])
        if not wait_for(lambda: os.path.exists(os.path.join(self.runtime, "pipewire-0")),
                        STARTUP_TIMEOUT, 0.05):
            raise RuntimeError("pipewire did not start: " + self.log("pipewire"))
        self._spawn("wireplumber", ["wireplumber"])
        # The accessibility bus first: the portal's dialog joins it only when it is there
        # as the dialog starts.
        self.bus.start_service_by_name("org.a11y.Bus")
        self._start_compositor()

    def _bus_address(self):
        text = self.log("dbus")
        line = text.split("\n", 1)[0].strip()
        return line if line.startswith("unix:") and "\n" in text else None

    def _start_system_bus(self):
        from linux_session import PrivateBus
        self.system_bus = PrivateBus(self.runtime)
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = self.system_bus.address

    def _start_compositor(self):
        program = "gnome-shell" if self.shell else "mutter"
        args = [program, "--headless", "--wayland", "--no-x11",
                "--virtual-monitor", "%dx%d" % self.size,
                "--wayland-display=" + self.wayland_display]
        self.compositor = self._spawn(program, args)
        if not wait_for(lambda: self.bus.name_has_owner(MUTTER_SERVICE)
                        or self.compositor.poll() is not None,
                        30 if self.shell else STARTUP_TIMEOUT, 0.05) \
                or self.compositor.poll() is not None:
            raise RuntimeError(program + " did not start: " + self.log(program)[-2000:])
        # The activated services see the desktop's environment.
        subprocess.run(["dbus-update-activation-environment"] + [
            "%s=%s" % (name, self.env[name]) for name in (
                "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "GSETTINGS_BACKEND", "GTK_A11Y")],
            env=self.env, check=True, timeout=STEP_TIMEOUT, stdout=subprocess.DEVNULL)

    # The pipewire daemon, ended and started again as a package update does.
    def restart_pipewire(self, pause=0.5):
        for index, (name, process) in enumerate(list(self._processes)):
            if name in ("pipewire", "wireplumber"):
                _end_group(process)
        self._processes = [(n, p) for n, p in self._processes
                           if n not in ("pipewire", "wireplumber")]
        time.sleep(pause)
        self.pipewire = self._spawn("pipewire", ["pipewire"])
        self._spawn("wireplumber", ["wireplumber"])

    def close(self):
        for name, process in reversed(self._processes):
            _end_group(process)
        self._processes = []
        if self.system_bus is not None:
            self.system_bus.close()
            self.system_bus = None
        # The session bus, the accessibility bus its launcher started and the system bus end
        # with the desktop.
        self.left_behind += end_left_behind("%s=%s" % (RUN_MARK, self.runtime))
        if os.environ.get("HALO_E2E_KEEP") == "1":
            print("kept " + self.runtime, file=sys.stderr)
        else:
            shutil.rmtree(self.runtime, ignore_errors=True)

    # --- the desktop's own D-Bus interfaces -----------------------------------------------

    def screencast_sessions(self):
        """The object paths of mutter's screen-cast sessions (the portal's stand on them)."""
        return self._children(MUTTER_SERVICE, MUTTER_PATH + "/Session")

    def _children(self, service, path):
        import xml.etree.ElementTree as tree
        introspect = self._dbus.Interface(self.bus.get_object(service, path),
                                          "org.freedesktop.DBus.Introspectable")
        try:
            nodes = tree.fromstring(str(introspect.Introspect())).findall("node")
        except self._dbus.DBusException:
            return []
        return [path.rstrip("/") + "/" + node.get("name") for node in nodes]

    def close_portal_sessions(self):
        """Closes the portal's screen-cast sessions on the desktop's side: the GNOME portal
        ends them as when the person stops sharing. The number closed."""
        service = "org.freedesktop.impl.portal.desktop.gnome"
        closed = 0
        for sender in self._children(service, "/org/freedesktop/portal/desktop/session"):
            for path in self._children(service, sender):
                session = self._dbus.Interface(self.bus.get_object(service, path),
                                               "org.freedesktop.impl.portal.Session")
                session.Close()
                closed += 1
        return closed

    def record_monitor(self, cursor_mode, timeout=STEP_TIMEOUT):
        """Starts a screen cast of the monitor through mutter's own interface, as the portal
        does (cursor modes as mutter numbers them: 0 hidden, 1 embedded, 2 metadata); the
        PipeWire node id. The cast lasts as long as this process's bus connection."""
        import dbus.mainloop.glib
        from gi.repository import GLib
        loop = GLib.MainLoop()
        bus = self._dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"],
                                           mainloop=dbus.mainloop.glib.DBusGMainLoop())
        self._cast_bus = bus  # keeps the cast alive
        manager = self._dbus.Interface(bus.get_object(MUTTER_SERVICE, MUTTER_PATH),
                                       MUTTER_SERVICE)
        session_path = manager.CreateSession(self._dbus.Dictionary({}, signature="sv"))
        session = self._dbus.Interface(bus.get_object(MUTTER_SERVICE, session_path),
                                       MUTTER_SERVICE + ".Session")
        stream_path = session.RecordMonitor("", self._dbus.Dictionary(
            {"cursor-mode": self._dbus.UInt32(cursor_mode)}, signature="sv"))
        node = []

        def added(node_id):
            node.append(int(node_id))
            loop.quit()
        bus.add_signal_receiver(added, "PipeWireStreamAdded", MUTTER_SERVICE + ".Stream",
                                MUTTER_SERVICE, stream_path)
        session.Start()
        GLib.timeout_add(int(timeout * 1000), loop.quit)
        if not node:
            loop.run()
        if not node:
            raise RuntimeError("mutter started no PipeWire stream")
        return node[0]

    def _remote_desktop(self):
        if getattr(self, "_remote", None) is None:
            manager = self._dbus.Interface(
                self.bus.get_object(REMOTE_DESKTOP, "/org/gnome/Mutter/RemoteDesktop"),
                REMOTE_DESKTOP)
            path = manager.CreateSession()
            self._remote = self._dbus.Interface(self.bus.get_object(REMOTE_DESKTOP, path),
                                                REMOTE_DESKTOP + ".Session")
            self._remote.Start()
        return self._remote

    def move_pointer(self, dx, dy):
        """Moves the pointer by (dx, dy) logical pixels, as a mouse would."""
        self._remote_desktop().NotifyPointerMotionRelative(self._dbus.Double(dx),
                                                           self._dbus.Double(dy))

    def leave_overview(self):
        """gnome-shell starts in its overview, which covers every window; Escape closes it once
        the shell has settled."""
        for _ in range(2):
            time.sleep(1)
            self.press_key(0xff1b)
        time.sleep(1)

    def press_key(self, keysym):
        remote = self._remote_desktop()
        remote.NotifyKeyboardKeysym(self._dbus.UInt32(keysym), True)
        remote.NotifyKeyboardKeysym(self._dbus.UInt32(keysym), False)

    def _display_config(self):
        return self._dbus.Interface(
            self.bus.get_object(DISPLAY_CONFIG, "/org/gnome/Mutter/DisplayConfig"),
            DISPLAY_CONFIG)

    def monitor_state(self):
        """(serial, monitors, logical monitors) of GetCurrentState."""
        serial, monitors, logical, _properties = self._display_config().GetCurrentState()
        return serial, monitors, logical

    def apply_monitor(self, mode_id=None, scale=None):
        """Applies the one monitor's configuration with another mode and/or scale, at once
        (method 1: temporary)."""
        serial, monitors, logical = self.monitor_state()
        connector = str(monitors[0][0][0])
        modes = monitors[0][1]
        current = next((m for m in modes if m[6].get("is-current")), modes[0])
        chosen = mode_id if mode_id is not None else str(current[0])
        old_scale = float(logical[0][2]) if logical else 1.0
        config = [(self._dbus.Int32(0), self._dbus.Int32(0),
                   self._dbus.Double(scale if scale is not None else old_scale),
                   self._dbus.UInt32(0), True,
                   [(connector, chosen, self._dbus.Dictionary({}, signature="sv"))])]
        self._display_config().ApplyMonitorsConfig(
            self._dbus.UInt32(serial), self._dbus.UInt32(1), config,
            self._dbus.Dictionary({}, signature="sv"))

    def seed_permission(self, token):
        """Stores the consent a person gave in the dialog under `token` (a UUID), for the
        portal of GNOME: a session restored with this token starts with no dialog."""
        self.portal_ready()
        store = self._dbus.Interface(
            self.bus.get_object(PERMISSION_STORE, "/org/freedesktop/impl/portal/PermissionStore"),
            PERMISSION_STORE)
        data = self._dbus.Struct(
            ("GNOME", self._dbus.UInt32(1), self._dbus.Struct(
                (self._dbus.Int64(0), self._dbus.Int64(0),
                 self._dbus.Array([self._dbus.Struct(
                     (self._dbus.UInt32(0), self._dbus.UInt32(1),
                      "MetaVendor:MetaVirtualMonitor:0x00"), variant_level=0)],
                     signature="(uuv)")), variant_level=1)), variant_level=1)
        store.Set("screencast", True, token,
                  self._dbus.Dictionary({"": ["yes"]}, signature="sas"), data)

    def portal_ready(self):
        """Starts the portal and the permission store (bus activation) and waits for them."""
        self.bus.start_service_by_name(PERMISSION_STORE)
        self.bus.start_service_by_name(PORTAL)
        return wait_for(lambda: self.bus.name_has_owner(PORTAL), STARTUP_TIMEOUT, 0.1)


class Painter:
    """tools/scene_painter_wayland fullscreen on the session's monitor, showing rectangles
    painted on command; the tests keep the rectangles as frame_oracle's patches."""

    def __init__(self, program, session, background=(0x20, 0x20, 0x20)):
        self.session = session
        self.width, self.height = session.size
        self.process = subprocess.Popen(
            [program, "still"], env=session.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, start_new_session=True)
        if _read_line(self.process.stdout, STARTUP_TIMEOUT) != "ready":
            self.close()
            raise RuntimeError("the painter did not start: "
                               + self.process.stderr.read().decode(errors="replace"))
        self.fill(0, 0, self.width, self.height, background)
        if session.shell:
            session.leave_overview()

    def fill(self, x, y, w, h, colour):
        """Paints the rectangle in `colour` (r, g, b) and waits for the compositor to have it."""
        r, g, b = colour
        command = "fill %d %d %d %d %02X%02X%02X\n" % (x, y, w, h, r, g, b)
        self.process.stdin.write(command.encode())
        self.process.stdin.flush()
        answer = _read_line(self.process.stdout, STEP_TIMEOUT)
        if answer != "filled":
            raise AssertionError("the painter did not paint %r: %r" % (command, answer))

    def close(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.write(b"quit\n")
                self.process.stdin.close()
                self.process.wait(timeout=5)
            except (OSError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()
        for stream in (self.process.stdout, self.process.stderr):
            if stream is not None:
                stream.close()


def answer_share_dialog(session, timeout=STEP_TIMEOUT, choose=True):
    """Answers the portal's "Screen Share" dialog as a person does, through AT-SPI: the
    monitor's row selected, nothing else ticked, "Share" pressed (or "Cancel" when `choose`
    is false). True once it was answered; False when no dialog came within `timeout`. AT-SPI
    runs in a child process on the session's bus, whose accessibility bus is its own."""
    return _dialog_helper(session, "share" if choose else "cancel", timeout) == 0


def share_dialog_shown(session):
    """Whether a "Screen Share" dialog is up now."""
    return _dialog_helper(session, "shown", 0) == 0


def _dialog_helper(session, what, timeout):
    result = subprocess.run(["/usr/bin/python3", os.path.abspath(__file__), what, str(timeout)],
                            env=session.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=timeout + STEP_TIMEOUT)
    if result.returncode not in (0, 1):
        raise AssertionError("the AT-SPI helper failed: " + result.stdout.decode(errors="replace"))
    return result.returncode


def _dialog_main(what, timeout):
    """In the child: 0 when the dialog was answered (or, for "shown", is up), 1 when not."""
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    deadline = time.monotonic() + timeout
    while True:
        dialog = _find_share_dialog(Atspi)
        if dialog is not None:
            if what == "shown":
                return 0
            if what == "cancel" and _press(Atspi, dialog, "Cancel"):
                return 0
            if what == "share" and _select_monitor(Atspi, dialog) and \
                    _press(Atspi, dialog, "Share"):
                return 0
        if time.monotonic() >= deadline:
            return 1
        time.sleep(0.2)


def _walk(Atspi, node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    try:
        count = node.get_child_count()
    except Exception:  # a node that went away while walking
        return
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
        except Exception:
            continue
        yield from _walk(Atspi, child, depth + 1)


def _find_share_dialog(Atspi):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is None:
            continue
        for node in _walk(Atspi, application):
            try:
                role = node.get_role()
                name = node.get_name() or ""
            except Exception:
                continue
            if role in (Atspi.Role.DIALOG, Atspi.Role.FRAME, Atspi.Role.WINDOW) \
                    and "Screen Share" in name:
                return node
    return None


def _select_monitor(Atspi, dialog):
    """Selects the first monitor row (a list item) of the dialog."""
    for node in _walk(Atspi, dialog):
        try:
            role = node.get_role()
        except Exception:
            continue
        if role in (Atspi.Role.LIST_ITEM, Atspi.Role.TABLE_ROW):
            # Clicking a row is its default action; selecting it through its list also works.
            action = node.get_action_iface() if hasattr(node, "get_action_iface") else None
            if action is not None and action.get_n_actions() > 0:
                action.do_action(0)
                return True
            parent = node.get_parent()
            selection = parent.get_selection_iface() if parent is not None else None
            if selection is not None:
                selection.select_child(node.get_index_in_parent())
                return True
    return False


def _press(Atspi, dialog, label):
    for node in _walk(Atspi, dialog):
        try:
            # GTK names a button by its mnemonic text and its label: "_Share Share".
            name = node.get_name() or ""
            if node.get_role() != Atspi.Role.PUSH_BUTTON or \
                    (name != label and not name.endswith(" " + label)):
                continue
            action = node.get_action_iface()
        except Exception:
            continue
        if action is None:
            continue
        for index in range(action.get_n_actions()):
            if action.get_action_name(index) == "click":
                return action.do_action(index)
        return action.do_action(0)
    return False


# The picture run_with_cast() paints: the left half in one colour, the right in another.
CAST_LEFT = (0xC0, 0x80, 0x40)
CAST_RIGHT = (0x20, 0x30, 0x40)


def run_with_cast(painter, command, size=(1920, 1080)):
    """Runs `command` on a desktop whose monitor shows the halves of CAST_LEFT and CAST_RIGHT,
    with a screen cast of it in mutter's metadata cursor mode: HALO_GNOME_NODE names its
    PipeWire node, HALO_GNOME_SIZE the monitor's size, and the session's environment leads to
    its bus and PipeWire daemon. The command's exit status."""
    become_test_user()
    session = GnomeSession(size)
    try:
        shown = Painter(painter, session)
        try:
            shown.fill(0, 0, size[0], size[1], CAST_RIGHT)
            shown.fill(0, 0, size[0] // 2, size[1], CAST_LEFT)
            env = dict(session.env)
            env["HALO_GNOME_NODE"] = str(session.record_monitor(cursor_mode=2))
            env["HALO_GNOME_SIZE"] = "%dx%d" % size
            status = subprocess.run(command, env=env).returncode
        finally:
            shown.close()
    finally:
        session.close()
    if session.left_behind:
        print("bus daemons outlived the desktop: " + ", ".join(session.left_behind),
              file=sys.stderr)
        return status or 1
    return status


if __name__ == "__main__":
    if sys.argv[1] == "run-with-cast":
        # gnome_session.py run-with-cast PAINTER COMMAND [ARGUMENTS...]
        sys.exit(run_with_cast(sys.argv[2], sys.argv[3:]))
    sys.exit(_dialog_main(sys.argv[1], float(sys.argv[2])))
