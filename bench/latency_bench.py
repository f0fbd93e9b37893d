#!/usr/bin/env python3
"""How long a change painted on the screen takes to reach the port, on three paths:

  x11    a private 1920x1080x24 Xvfb, painted by screen_painter_x11 (read with MIT-SHM);
  sway   a private headless sway (tests/e2e_wayland/sway-session), painted by
         scene_painter_wayland (read with wlroots' screencopy);
  gnome  a real headless GNOME desktop (tests/e2e_gnome/gnome_session.py: mutter, the desktop
         portal, PipeWire), painted by scene_painter_wayland, the consent seeded in the
         permission store and its token in the run folder (read through the portal's cast).

halovane runs at TimerFrame 20 with the shipped config.txt's 14 zones and writes its frames to a
pseudo-terminal; a thread here reads them with the time each arrived. The screen is dark grey
with one rectangle inside the first zone ("Right": 90-100 % across, 75-100 % down), painted in
one of two colours. Each sample waits a random 50-150 ms (so the change falls anywhere in the
tick), paints the rectangle in the other colour with the painter's "fill" line, takes the time
the painter answers "filled" (the X server has drawn it, or the compositor has the commit), and
waits for the first frame whose bytes of that zone carry the new colour (frame_oracle computes
both frames). The delay is that frame's arrival minus the answer; in ticks, the delay divided by
TimerFrame. A change shows in the first tick after the compositor hands it over: the delays
should stay under about one to two ticks plus what the compositor takes to deliver it. Each path
is measured at TimerFrame 20 (the shipped setting) and again at 5 ms, where the tick adds at
most 5 ms and the rest is the compositor's delivery.

The sway and GNOME parts run this script again inside their session (--inside sway|gnome), as
the unprivileged user the desktop needs, and hand their results back in a JSON file.
"""

import argparse
import json
import os
import random
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "tests", "soak_linux"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e_gnome"))
import measured_session as ls  # noqa: E402

SCREEN = (1920, 1080)
PERIOD_MS = 20
# The shipped TimerFrame, then a tick so short that the delay is almost all the compositor's.
PERIODS = (PERIOD_MS, 5)
FRAME_LENGTH = 43
SAMPLES = 40
PAUSE_SECONDS = (0.05, 0.15)
FRAME_TIMEOUT = 2.0
START_TIMEOUT = 60
BACKGROUND = (0x30, 0x30, 0x30)
COLOURS = ((0xE0, 0x30, 0x20), (0x20, 0x50, 0xE0))
# Inside the "Right" zone (x 1728-1920, y 810-1080 at 1920x1080) and no other.
ZONE_PATCH = (1740, 820, 170, 250)
SWAY_SESSION = os.path.join(ROOT, "tests", "e2e_wayland", "sway-session")
PATHS = ("x11", "sway", "gnome")


def say_progress(text):
    print(text, file=sys.stderr, flush=True)


class TimedPort:
    """A pseudo-terminal for the program's --port; a thread reads the frames from the master side
    and keeps each with its arrival time (time.monotonic()). The slave stays open here too, so
    the master never reads EIO between the program's opens."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        self._frames = []
        self._lock = threading.Lock()
        self._stop = False
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        pending = bytearray()
        while not self._stop:
            if not select.select([self.master], [], [], 0.1)[0]:
                continue
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                time.sleep(0.01)
                continue
            now = time.monotonic()
            pending += chunk
            while len(pending) >= FRAME_LENGTH:
                if pending[0] != ls.SYNC_BYTE:
                    sync = pending.find(ls.SYNC_BYTE, 1)
                    del pending[:sync if sync > 0 else len(pending)]
                    continue
                with self._lock:
                    self._frames.append((now, bytes(pending[:FRAME_LENGTH])))
                del pending[:FRAME_LENGTH]

    def first_frame(self, carries, since, timeout):
        """The arrival time of the first frame that arrived at or after `since` and for which
        carries(frame) holds, waiting up to `timeout` seconds; None when none came."""
        deadline = time.monotonic() + timeout
        checked = 0
        while True:
            with self._lock:
                frames = self._frames[checked:]
            for arrived, frame in frames:
                if arrived >= since and carries(frame):
                    return arrived
            checked += len(frames)
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.005)

    def count(self):
        with self._lock:
            return len(self._frames)

    def last_frame(self):
        with self._lock:
            return self._frames[-1][1] if self._frames else None

    def close(self):
        self._stop = True
        self._thread.join(2)
        os.close(self.master)
        os.close(self.slave)


def patch(rectangle, colour):
    return "%d,%d,%d,%d,%02X%02X%02X" % (tuple(rectangle) + tuple(colour))


def oracle_frames(oracle, config_text, folder):
    """The frame of the screen with the zone's rectangle in each colour: {colour: frame}."""
    work = tempfile.mkdtemp(prefix="halo-latency-oracle-", dir=folder)
    try:
        with open(os.path.join(work, "config.txt"), "w", encoding="latin-1") as out:
            out.write(config_text)
        frames = {}
        for colour in COLOURS:
            result = subprocess.run(
                [oracle, "--pixels", "bgrx32", str(SCREEN[0]), str(SCREEN[1]),
                 patch((0, 0) + SCREEN, BACKGROUND), patch(ZONE_PATCH, colour)],
                cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
            found = re.search(r"frame ([0-9A-F]*)", result.stdout.decode("latin-1"))
            if result.returncode != 0 or found is None:
                raise RuntimeError("frame_oracle gave no frame: %r" % result.stdout)
            frames[colour] = bytes.fromhex(found.group(1))
        return frames
    finally:
        shutil.rmtree(work, ignore_errors=True)


def carrier(frames, colour):
    """A test whether a frame carries `colour` in the bytes where the two colours' frames
    differ (the changed zone's), whatever the other zones show."""
    other = next(c for c in COLOURS if c != colour)
    places = [i for i, (a, b) in enumerate(zip(frames[colour], frames[other])) if a != b]
    if not places:
        raise RuntimeError("the two colours give the same frame: nothing to wait for")
    wanted = frames[colour]
    return lambda frame: all(frame[i] == wanted[i] for i in places)


def fill(process, rectangle, colour):
    """Sends the painter a "fill" line; the moment it answered "filled"."""
    process.stdin.write(("fill %d %d %d %d %02X%02X%02X\n" % (tuple(rectangle) + tuple(colour)))
                        .encode())
    process.stdin.flush()
    answer = ls.support._read_line(process.stdout, START_TIMEOUT)
    answered = time.monotonic()
    if answer != "filled":
        raise RuntimeError("the painter did not fill: %r" % answer)
    return answered


def sample_delays(painter, port, frames, samples, seed):
    """Alternates the zone's rectangle between the two colours `samples` times (the first colour
    shown at the start) and measures each change's delay to the port."""
    rng = random.Random(seed)
    delays, answers, missed = [], [], 0
    for index in range(samples):
        colour = COLOURS[(index + 1) % 2]
        time.sleep(rng.uniform(*PAUSE_SECONDS))
        sent = time.monotonic()
        answered = fill(painter, ZONE_PATCH, colour)
        arrived = port.first_frame(carrier(frames, colour), sent, FRAME_TIMEOUT)
        answers.append((answered - sent) * 1000)
        if arrived is None:
            missed += 1
            # The next change starts from this colour once the frames show it.
            port.first_frame(carrier(frames, colour), sent, START_TIMEOUT)
            continue
        delays.append((arrived - answered) * 1000)
    return {"samples": samples, "missed": missed, "delays ms": delays,
            "painter answers ms": answers}


def measure_path(painter, port, frames, samples, seed, what):
    """Waits for the first colour's frames, then samples; the results with whether the frames
    equalled the oracle's whole frame at the start (on X11 the program's own window lies over
    part of the top zone)."""
    shown = port.first_frame(carrier(frames, COLOURS[0]), 0, START_TIMEOUT)
    if shown is None:
        raise RuntimeError("%s: halovane sent no frame with the zone's first colour (last: %s)"
                           % (what, (port.last_frame() or b"").hex()))
    time.sleep(0.5)
    exact = port.last_frame() == frames[COLOURS[0]]
    say_progress("  %s: %d changes" % (what, samples))
    results = sample_delays(painter, port, frames, samples, seed)
    results["exact at start"] = exact
    return results


def start_painter(command, env):
    process = ls.start_child(command, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    if ls.support._read_line(process.stdout, START_TIMEOUT) != "ready":
        ls.stop_child(process)
        raise RuntimeError("%s did not get ready" % command[0])
    return process


def close_painter(process):
    try:
        process.stdin.write(b"quit\n")
        process.stdin.close()
        process.wait(5)
    except (OSError, subprocess.TimeoutExpired):
        pass
    ls.stop_child(process)
    process.stdout.close()


def run_measured(args, painter_command, env, what, display=None, wayland=None):
    """halovane on a display (X11) or a compositor (wayland) painted by the painter, once at
    each of PERIODS: {TimerFrame as text: results}."""
    painter = start_painter(painter_command, env)
    try:
        if wayland is not None:
            fill(painter, (0, 0) + SCREEN, BACKGROUND)
        results = {}
        for period in PERIODS:
            fill(painter, ZONE_PATCH, COLOURS[0])
            config = ls.sample_config(args.sample_config, period)
            frames = oracle_frames(args.oracle, config, tempfile.gettempdir())
            port = TimedPort()
            resources = os.path.join(os.path.dirname(args.halovane), "resource")
            program = ls.Halovane(args.halovane, resources, config, display, port.path,
                                  args.alsa_config, prefix="halovane-latency-", trace=False,
                                  wayland=wayland)
            try:
                results[str(period)] = measure_path(painter, port, frames, args.samples,
                                                    "%s %d" % (what, period),
                                                    "%s, TimerFrame %d" % (what, period))
            except RuntimeError as error:
                raise RuntimeError("%s\n%s" % (error, program.output()[-2000:]))
            finally:
                program.close()
                port.close()
        return results
    finally:
        close_painter(painter)


def x11_path(args):
    server = ls.PrivateXServer(*SCREEN)
    try:
        say_progress("latency, x11: private Xvfb %s" % server.name)
        env = dict(os.environ, DISPLAY=server.name)
        env.pop("WAYLAND_DISPLAY", None)
        command = [args.x11_painter, patch((0, 0) + SCREEN, BACKGROUND),
                   patch(ZONE_PATCH, COLOURS[0])]
        return run_measured(args, command, env, "x11", display=server.name)
    finally:
        server.close()


def sway_inside(args):
    """Inside sway-session: the sway path's results, written to args.result."""
    subprocess.run(["swaymsg", "output", "HEADLESS-1", "resolution", "%dx%d" % SCREEN],
                   check=True, stdout=subprocess.DEVNULL, timeout=30)
    results = run_measured(args, [args.wayland_painter, "still"], dict(os.environ), "sway",
                           wayland=os.environ["WAYLAND_DISPLAY"])
    with open(args.result, "w") as out:
        json.dump(results, out)


def gnome_run(gnome, args, config):
    """halovane's run folder on the desktop, as the GNOME end-to-end tests make it: Qt on a
    private Xvfb, the desktop's bus and compositor, the consent a person gave earlier seeded in
    the permission store and its token in the folder."""
    from linux_session import Session
    run = Session("halovane-latency-gnome-", screen=(1024, 768))
    run.copy(os.path.join(os.path.dirname(args.halovane), "resource"), "resource")
    run.write("config.txt", config)
    for name in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                 "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP"):
        run.env[name] = gnome.env[name]
    run.env.pop("HALO_TRACE_LOG", None)  # no trace lines written on every tick
    token = str(uuid.uuid4())
    gnome.seed_permission(token)
    run.write("portal_restore_token", token + "\n")
    return run


def gnome_measured(gnome, painter, args, period):
    """One halovane run on the desktop at TimerFrame `period`: its results."""
    painter.fill(*ZONE_PATCH, COLOURS[0])
    config = ls.sample_config(args.sample_config, period)
    run = gnome_run(gnome, args, config)
    port = None
    try:
        frames = oracle_frames(args.oracle, config, run.folder)
        port = TimedPort()
        run.start(args.halovane, "--port", port.path)
        return measure_path(painter.process, port, frames, args.samples, "gnome %d" % period,
                            "gnome, TimerFrame %d" % period)
    except RuntimeError as error:
        raise RuntimeError("%s\n%s" % (error, run.output()[-2000:]))
    finally:
        run.close()
        if port is not None:
            port.close()


def gnome_inside(args):
    """Inside the GNOME part's process, as the desktop's user: the GNOME path's results at
    each of PERIODS, written to args.result."""
    import gnome_session
    gnome_session.become_test_user()
    gnome = gnome_session.GnomeSession(SCREEN)
    painter = None
    try:
        painter = gnome_session.Painter(args.wayland_painter, gnome, background=BACKGROUND)
        results = {str(period): gnome_measured(gnome, painter, args, period)
                   for period in PERIODS}
    finally:
        if painter is not None:
            painter.close()
        gnome.close()
    with open(args.result, "w") as out:
        json.dump(results, out)


def inner_command(args, where, result):
    # Debian's Python: the unprivileged user can run it, and it has dbus-python for GNOME.
    command = ["/usr/bin/python3", os.path.abspath(__file__), "--inside", where, "--result", result,
               "--samples", str(args.samples)]
    for name in ("halovane", "sample_config", "alsa_config", "wayland_painter", "oracle"):
        command += ["--" + name.replace("_", "-"), getattr(args, name)]
    return command


def inner_path(args, where, prefix):
    """Runs this script again for `where` (sway inside sway-session, gnome as the desktop's
    user); its results, or None when that desktop cannot start here."""
    folder = tempfile.mkdtemp(prefix="halo-latency-%s-" % where)
    os.chmod(folder, 0o777)  # the inner part runs as an unprivileged user when this is root
    result = os.path.join(folder, where + ".json")
    try:
        status = subprocess.run(prefix + inner_command(args, where, result),
                                timeout=1800).returncode
        if status == 77:
            say_progress("latency, %s: skipped (the desktop cannot start here)" % where)
            return None
        if status != 0:
            raise RuntimeError("the latency part on %s failed (exit status %d)" % (where, status))
        with open(result) as data:
            return json.load(data)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def programs(args):
    """(label, halovane) of the programs measured: this build's, then the baseline build's when
    there is one (bench-linux's HALO_BENCH_BASELINE), each path one after the other."""
    found = [("", args.halovane)]
    baseline = getattr(args, "baseline", None)
    if baseline and os.path.exists(os.path.join(baseline, "bin", "halovane")):
        found.append((BASELINE, os.path.join(baseline, "bin", "halovane")))
    return found


def latency_part(args):
    """{path: results} of the three paths; with a baseline, also {path + BASELINE: results}."""
    results = {}
    for label, program in programs(args):
        measured = argparse.Namespace(**vars(args))
        measured.halovane = program
        say_progress("latency, x11%s" % label)
        results["x11" + label] = x11_path(measured)
        say_progress("latency, sway%s: a private headless sway" % label)
        results["sway" + label] = inner_path(measured, "sway", [SWAY_SESSION])
        say_progress("latency, gnome%s: a headless GNOME desktop" % label)
        results["gnome" + label] = inner_path(measured, "gnome", [])
    for runs in results.values():
        for period, run in (runs or {}).items():
            values = figures(run["delays ms"])
            for name, value in zip(("median", "90th percentile", "worst"), values):
                run[name + " ms"] = value
                run[name + " ticks"] = None if value is None else value / int(period)
    return results


# The report.

def figures(delays):
    """(median, 90th percentile, worst) of the delays; Nones when there are none."""
    if not delays:
        return None, None, None
    ordered = sorted(delays)
    # The 90th percentile by nearest rank: the smallest delay that 90 % of them do not exceed.
    rank = max(1, -(-9 * len(ordered) // 10))
    return statistics.median(ordered), ordered[rank - 1], ordered[-1]


WHAT = {"x11": "X11 (Xvfb, MIT-SHM)", "sway": "sway (headless, screencopy)",
        "gnome": "GNOME (mutter, portal + PipeWire)"}
# The label of the baseline build's runs: its paths are "x11 (baseline)" and so on.
BASELINE = " (baseline)"


def report_row(path, period, run, label=""):
    values = figures(run["delays ms"])
    answer = statistics.median(run["painter answers ms"])
    return ([WHAT[path] + label, "%d" % int(period), "%d" % len(run["delays ms"]),
             "%d" % run["missed"]]
            + ["-" if v is None else "%.1f" % v for v in values]
            + ["-" if v is None else "%.2f" % (v / int(period)) for v in values]
            + ["%.1f" % answer])


def report(results):
    """The latency table as text, from latency_part's results."""
    import x11_report
    rows = []
    counts = set()
    for path in PATHS:
        for label in ("", BASELINE):
            if label and path + label not in (results or {}):
                continue
            runs = (results or {}).get(path + label)
            if not runs:
                rows.append([WHAT[path] + label, "-", "skipped"] + ["-"] * 8)
                continue
            for period, run in runs.items():
                counts.add(run["samples"])
                rows.append(report_row(path, period, run, label))
    text = ("Latency: a change of one zone's colour painted on the screen to the first frame at "
            "the port that carries it (%s changes a run, 50-150 ms apart; from the painter's "
            "\"filled\": the X server drew it, or the compositor has the commit)\n"
            % ("/".join(str(c) for c in sorted(counts)) or "no"))
    text += x11_report.table(
        ["path", "TimerFrame", "changes", "missed", "median ms", "90 % ms", "worst ms",
         "median ticks", "90 % ticks", "worst ticks", "painter's answer ms"], rows)
    text += ("A change shows in the first tick after the compositor delivers it: under one to "
             "two ticks plus the compositor's delivery (on GNOME its next frame of the monitor, "
             "then the cast's buffer through PipeWire). At TimerFrame %d the tick adds at most "
             "%d ms: what is left is the compositor's delivery.\n" % (PERIODS[-1], PERIODS[-1]))
    return text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--inside", choices=("sway", "gnome"), required=True)
    parser.add_argument("--result", required=True)
    parser.add_argument("--samples", type=int, default=SAMPLES)
    for name in ("halovane", "sample-config", "alsa-config", "wayland-painter", "oracle"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    if args.inside == "sway":
        sway_inside(args)
    else:
        gnome_inside(args)


if __name__ == "__main__":
    main()
