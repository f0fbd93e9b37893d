"""Outputs of the private headless sway that sway-session runs, for the Wayland tests: more
outputs (create_output), each with its mode, scale, transform, position and a known picture
(swaybg), and outputs that can be unplugged while a program reads them (a nested sway whose
outputs are windows of the session's sway).

Facts of sway 1.7 (wlroots 0.15, pixman renderer, no GPU) this module relies on:
- A screen copy of an output is its buffer in real pixels: the mode's size whatever the scale.
  swaybg draws a picture of the logical size times the scale pixel for pixel at scale 2; at a
  fractional scale (1.5) it draws at scale 2 and sway filters it down, so edges blur.
- sway's transform names turn the other way from wl_output's: sway's "90" makes the output
  announce wl_output transform 270 (and "270" 90, "flipped-90" flipped-270, "flipped-270"
  flipped-90). y_invert is not set on the copies.
- `output NAME disable` leaves a headless output active, and sway 1.7 has no "unplug": an
  output goes away only with its backend. A nested sway on the wayland backend has one output
  per window of the outer sway; closing that window removes the output (its wl_output global).
"""

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e_linux",
                                "support"))
from linux_session import STEP_TIMEOUT, STARTUP_TIMEOUT, _end, _popen, wait_for  # noqa: E402

# The wl_output transform each of sway's transform names makes an output announce.
WAYLAND_TRANSFORM = {"normal": 0, "90": 3, "180": 2, "270": 1, "flipped": 4, "flipped-90": 7,
                     "flipped-180": 6, "flipped-270": 5}


def swaymsg(*arguments, socket=None):
    """Runs a sway command (on `socket`, else the session's sway); its reply as JSON."""
    env = dict(os.environ)
    if socket is not None:
        env["SWAYSOCK"] = socket
    result = subprocess.run(["swaymsg", "--raw", *arguments], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=STEP_TIMEOUT, env=env, text=True)
    if result.returncode != 0:
        raise AssertionError("swaymsg %s: %s" % (" ".join(arguments), result.stdout))
    return json.loads(result.stdout)


def outputs(socket=None):
    """The outputs as sway reports them: name -> its get_outputs entry."""
    return {o["name"]: o for o in swaymsg("-t", "get_outputs", socket=socket)}


def create_output():
    """Adds a headless output; its name (HEADLESS-N)."""
    before = set(outputs())
    swaymsg("create_output")
    added = wait_for(lambda: set(outputs()) - before, STEP_TIMEOUT)
    if not added:
        raise AssertionError("sway made no output")
    return added.pop()


def configure_output(name, mode, position=(0, 0), scale=1, transform="normal", picture=None,
                     socket=None):
    """Sets an output's mode (width, height in real pixels), position (logical), scale and
    sway transform name, and shows `picture` (a PNG, readable by sway's user) stretched over
    it; waits until sway reports the new state."""
    swaymsg("output", name, "resolution", "%dx%d" % mode, "position", "%d" % position[0],
            "%d" % position[1], "scale", str(scale), "transform", transform, socket=socket)
    if picture is not None:
        swaymsg("output", name, "bg", picture, "stretch", socket=socket)

    def applied():
        entry = outputs(socket).get(name, {})
        current = entry.get("current_mode", {})
        return ((current.get("width"), current.get("height")) == tuple(mode)
                and abs(entry.get("scale", 0) - scale) < 1e-6
                and entry.get("transform") == transform)
    if not wait_for(applied, STEP_TIMEOUT):
        raise AssertionError("sway did not apply %s to %s: %s"
                             % ((mode, scale, transform), name, outputs(socket).get(name)))


class NestedSway:
    """A sway inside the session's sway (wayland backend, pixman), with `count` outputs WL-1..,
    each a window of the outer sway. `unplug(name)` closes that window: the output and its
    wl_output global go away, as a monitor unplugged does. Clients reach it through
    `wayland_display` and `socket` (its IPC)."""

    def __init__(self, count=2):
        runtime = os.environ["XDG_RUNTIME_DIR"]
        self.socket = os.path.join(runtime, "nested-sway.%d.sock" % os.getpid())
        self.config = os.path.join(runtime, "nested-sway.conf")
        with open(self.config, "w") as conf:
            conf.write("xwayland disable\n")
        before = set(self._sockets(runtime))
        env = dict(os.environ, WLR_BACKENDS="wayland", WLR_RENDERER="pixman",
                   WLR_WL_OUTPUTS=str(count), WLR_LIBINPUT_NO_DEVICES="1", SWAYSOCK=self.socket)
        self.log = open(os.path.join(runtime, "nested-sway.log"), "w")
        self.process = _popen(["sway", "-c", self.config], env=env, stdin=subprocess.DEVNULL,
                              stdout=self.log, stderr=subprocess.STDOUT)
        started = wait_for(lambda: (set(self._sockets(runtime)) - before
                                    and os.path.exists(self.socket)
                                    and len(self._try_outputs()) == count), STARTUP_TIMEOUT)
        if not started:
            self.close()
            raise AssertionError("the nested sway did not start")
        self.wayland_display = sorted(set(self._sockets(runtime)) - before)[0]

    @staticmethod
    def _sockets(runtime):
        return [n for n in os.listdir(runtime) if n.startswith("wayland-") and "." not in n]

    def _try_outputs(self):
        try:
            return outputs(self.socket)
        except (AssertionError, ValueError, subprocess.TimeoutExpired):
            return {}

    def outputs(self):
        return outputs(self.socket)

    def unplug(self, name):
        """Removes output `name` of the nested sway."""
        swaymsg('[title="wlroots - %s"]' % name, "kill")
        if not wait_for(lambda: name not in self._try_outputs(), STEP_TIMEOUT):
            raise AssertionError("output %s of the nested sway is still there" % name)

    def close(self):
        _end(self.process)
        self.log.close()
        # A sway that was killed leaves its sockets behind; the next nested sway would take the
        # same display name and could not be told apart from them.
        runtime = os.environ["XDG_RUNTIME_DIR"]
        display = getattr(self, "wayland_display", None)
        stale = [self.socket] + ([os.path.join(runtime, display),
                                  os.path.join(runtime, display + ".lock")] if display else [])
        for path in stale:
            try:
                os.remove(path)
            except FileNotFoundError:
                pass
