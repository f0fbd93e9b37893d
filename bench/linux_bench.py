#!/usr/bin/env python3
"""What the Linux program costs on screens that change a little, a lot or not at all, in one
run, against what a user could script instead and against a baseline build of the program.

Scenes (tools/scene_picture/scene_picture.h), each shown by a painter of the project's own:
  still       nothing changes (reading, writing, a paused video);
  middle      a "video" moves in the middle of the screen, where no zone of the shipped
              config.txt lies;
  everywhere  the whole screen changes on every frame (a game).

Parts:
  x11       a private 1920x1080x24 Xvfb, painted by screen_painter_x11 --scene at 60 frames/s;
            per scene: the painter alone, the real halovane, the baseline's halovane (when
            given), and the ffmpeg way (ffmpeg -f x11grab at 50 frames/s into
            halo_rawvideo_zones, which averages the same 14 zones with the same code);
  sway      a private headless sway (tests/e2e_wayland/sway-session) at 1920x1080, painted by
            scene_painter_wayland at 60 frames/s; per scene: the painter alone, halovane, the
            baseline's halovane. (ffmpeg has no wlroots grabber: no "ffmpeg way" here.)
  pipewire  a private PipeWire daemon and a producer of our own (pipewire_scene_producer)
            sending 3840x2160 frames at 60 Hz in the middle scene (with the video damage GNOME's
            and KDE's compositors send) and the everywhere scene (no damage), each in BGRx and
            in RGBx; halo_pipewire_zones reads them through the program's PipeWireStream (the
            program itself reaches PipeWire only through the desktop portal), then the
            baseline's.
  latency   the time from a change of one zone's colour painted on the screen to the first
            frame at the port that carries it, on X11, sway and a real GNOME desktop
            (bench/latency_bench.py): median, 90th percentile and worst, in ms and in ticks.

Every run lasts the same wall time (SECONDS, after a warm-up). CPU is the scheduler's
nanosecond count of /proc/<pid>/task/*/schedstat (all threads), read at both ends, per process
group: the program measured, the display server (Xvfb, sway, or the PipeWire daemon), the
painter or producer. "Server for the capture" is the display server's CPU in the run minus its
CPU with the painter alone in the same scene: what the capture makes it do, without the
painting.

    linux_bench.py --halovane BIN ... [--seconds 15] [--parts x11,sway,pipewire,latency]
                   [--baseline BUILD] [--report FILE] [--json FILE]
"""

import argparse
import json
import os
import platform
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
# No bytecode caches in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "tests", "soak_linux"))
sys.path.insert(0, HERE)
import latency_bench  # noqa: E402
import measured_session as ls  # noqa: E402
import x11_report  # noqa: E402

SCREEN = (1920, 1080)
PIPEWIRE_SCREEN = (3840, 2160)
PIPEWIRE_RATE = 60
PIPEWIRE_SCENES = ("middle", "everywhere")
PIPEWIRE_FORMATS = ("BGRx", "RGBx")
SCENES = ("still", "middle", "everywhere")
SCENE_FPS = 60
PERIOD_MS = 20
FRAMES_PER_SECOND = 50  # the ffmpeg way's pace: the same as the 20 ms period
FRAME_LENGTH = 43
WARMUP_SECONDS = 3
START_TIMEOUT = 60
SWAY_SESSION = os.path.join(ROOT, "tests", "e2e_wayland", "sway-session")
PRODUCER_NODE = "halo-bench-producer"

FFMPEG = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
          "-f", "x11grab", "-framerate", str(FRAMES_PER_SECOND),
          "-video_size", "%dx%d" % SCREEN, "-draw_mouse", "0", "-i", None,
          "-c:v", "copy", "-f", "rawvideo", "-"]


def say_progress(text):
    print(text, file=sys.stderr, flush=True)


def task_cpu_seconds(pid):
    """CPU time of all live threads of `pid` in seconds, from the scheduler's nanosecond counts
    (/proc/<pid>/task/*/schedstat); None when the process is gone. utime + stime counts in clock
    ticks of 10 ms, too coarse for a still screen's few milliseconds a second."""
    folder = "/proc/%d/task" % pid
    try:
        tasks = os.listdir(folder)
    except OSError:
        return None
    total = 0
    for task in tasks:
        try:
            with open(os.path.join(folder, task, "schedstat")) as counts:
                total += int(counts.read().split()[0])
        except (OSError, ValueError, IndexError):
            continue  # a thread that ended meanwhile
    return total / 1e9


def cpu_seconds(pids):
    total = 0.0
    for pid in pids:
        seconds = task_cpu_seconds(pid)
        if seconds is None:
            ticks = ls.cpu_ticks(pid)
            if ticks is None:
                raise RuntimeError("process %d ended during the measurement" % pid)
            seconds = ticks / ls.CLOCK_TICKS
        total += seconds
    return total


def measure(groups, seconds, counter=None, extra=None):
    """CPU seconds of each group of pids ({name: [pid, ...]}), frames counted and `extra()`'s
    difference, over `seconds` of wall time after the warm-up."""
    time.sleep(WARMUP_SECONDS)

    def sample():
        return (time.monotonic(), {name: cpu_seconds(pids) for name, pids in groups.items()},
                counter.count() if counter else 0, extra() if extra else 0)
    start = sample()
    time.sleep(seconds)
    end = sample()
    run = {"wall": end[0] - start[0],
           "cpu": {name: end[1][name] - start[1][name] for name in groups},
           "frames": end[2] - start[2], "broken": counter.snapshot()["broken"] if counter else 0,
           # Distinct frames since the program started (up to 64): 1 while the zones stand still.
           "distinct": counter.snapshot()["distinct"] if counter else 0}
    if extra:
        run["extra"] = end[3] - start[3]
    return run


def share(run, group):
    """% of a core that `group` used in `run` (0 when the run did not measure it)."""
    return 100 * run["cpu"].get(group, 0.0) / run["wall"]


def read_ready(process, what):
    line = ls.support._read_line(process.stdout, START_TIMEOUT)
    if line != "ready":
        raise RuntimeError("%s did not get ready (%r)" % (what, line))


class Painter:
    """A scene painter started with `command`; ends when its standard input closes."""

    def __init__(self, command, env):
        self.process = ls.start_child(command, env=env, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.pid = self.process.pid
        read_ready(self.process, command[0])

    def close(self):
        try:
            self.process.stdin.close()
            self.process.wait(5)
        except (OSError, subprocess.TimeoutExpired):
            pass
        ls.stop_child(self.process)
        self.process.stdout.close()


def run_halovane(binary, args, groups, seconds, display=None, wayland=None):
    terminal = ls.PseudoTerminal(FRAME_LENGTH)
    resources = os.path.join(os.path.dirname(binary), "resource")
    program = ls.Halovane(binary, resources, ls.sample_config(args.sample_config, PERIOD_MS),
                          display, terminal.port, args.alsa_config, prefix="halovane-bench-",
                          trace=False, wayland=wayland)
    try:
        if not ls.wait_for(lambda: terminal.counter.count() >= 10, START_TIMEOUT):
            raise RuntimeError("halovane sent no frames:\n" + program.output())
        return measure(dict(groups, program=[program.pid]), seconds, terminal.counter)
    finally:
        program.close()
        terminal.close()


def run_ffmpeg(args, display, groups, seconds):
    command = [display if part is None else part for part in FFMPEG]
    grabber = ls.start_child(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, env=dict(os.environ, DISPLAY=display))
    reader = ls.start_child([args.reader, args.sample_config, str(SCREEN[0]), str(SCREEN[1])],
                            stdin=grabber.stdout, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    grabber.stdout.close()  # the reader holds the pipe now
    counter = ls.FrameCounter(reader.stdout.fileno(), FRAME_LENGTH)
    try:
        if not ls.wait_for(lambda: counter.count() >= 10, START_TIMEOUT):
            raise RuntimeError("ffmpeg and the reader produced no frames")
        return measure(dict(groups, program=[grabber.pid, reader.pid]), seconds, counter)
    finally:
        ls.stop_child(grabber)
        ls.stop_child(reader)
        counter.stop()
        reader.stdout.close()


def scene_runs(args, groups, painter_command, painter_env, measure_ours, ffmpeg=None):
    """The runs of every scene: {scene: {run name: run}}."""
    results = {}
    for scene in SCENES:
        painter = Painter(painter_command(scene), painter_env)
        try:
            both = dict(groups, painter=[painter.pid])
            runs = {}
            say_progress("  %s: the painter alone, %.0f s" % (scene, args.seconds))
            runs["painter alone"] = measure(both, args.seconds)
            say_progress("  %s: halovane" % scene)
            runs["halovane"] = measure_ours(args.halovane, both)
            if args.baseline:
                say_progress("  %s: the baseline's halovane" % scene)
                runs["baseline"] = measure_ours(os.path.join(args.baseline, "bin", "halovane"),
                                                both)
            if ffmpeg:
                say_progress("  %s: the ffmpeg way" % scene)
                runs["ffmpeg way"] = ffmpeg(both)
        finally:
            painter.close()
        results[scene] = runs
    return results


def x11_part(args):
    server = ls.PrivateXServer(*SCREEN)
    try:
        say_progress("x11: private Xvfb %s" % server.name)
        env = dict(os.environ, DISPLAY=server.name)
        env.pop("WAYLAND_DISPLAY", None)
        if args.tick_bench:
            say_progress("x11: halo_x11_bench first (about a minute)...")
            data = x11_report.run(args.x11_bench, server.name, args.tick_json, 5)
            args.tick_report = x11_report.report(data)
        groups = {"server": [server.pid]}
        return scene_runs(
            args, groups,
            lambda scene: [args.x11_painter, "--scene", scene, str(SCENE_FPS)], env,
            lambda binary, both: run_halovane(binary, args, both, args.seconds,
                                              display=server.name),
            ffmpeg=lambda both: run_ffmpeg(args, server.name, both, args.seconds))
    finally:
        server.close()


def swaymsg(*arguments):
    subprocess.run(["swaymsg", *arguments], check=True, stdout=subprocess.DEVNULL, timeout=30)


def sway_inside(args):
    """Runs inside sway-session (as its user): the scenes, written to args.sway_result."""
    swaymsg("output", "HEADLESS-1", "resolution", "%dx%d" % SCREEN)
    wayland = os.environ["WAYLAND_DISPLAY"]
    groups = {"server": [int(os.environ["HALO_SWAY_PID"])]}
    results = scene_runs(
        args, groups, lambda scene: [args.wayland_painter, scene, str(SCENE_FPS)],
        dict(os.environ),
        lambda binary, both: run_halovane(binary, args, both, args.seconds, wayland=wayland))
    with open(args.sway_result, "w") as out:
        json.dump(results, out)


def sway_part(args):
    """Starts this script again inside a private headless sway for the sway scenes."""
    folder = tempfile.mkdtemp(prefix="halo-bench-sway-")
    os.chmod(folder, 0o777)  # sway-session runs the inner part as an unprivileged user when root
    result = os.path.join(folder, "sway.json")
    command = [SWAY_SESSION, sys.executable, os.path.abspath(__file__), "--inside-sway",
               "--sway-result", result, "--seconds", str(args.seconds)]
    for name in ("halovane", "sample_config", "alsa_config", "wayland_painter", "baseline"):
        value = getattr(args, name)
        if value:
            command += ["--" + name.replace("_", "-"), value]
    try:
        # Everything it runs must be readable by that user; the folder's own files are.
        status = subprocess.run(command, timeout=3600).returncode
        if status == 77:
            say_progress("sway: skipped (sway cannot start here)")
            return None
        if status != 0:
            raise RuntimeError("the sway part failed (exit status %d)" % status)
        with open(result) as data:
            return json.load(data)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


class PipeWireDaemon:
    """A PipeWire daemon in a runtime folder of its own (no session manager)."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="halo-pwb-")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.folder, PIPEWIRE_RUNTIME_DIR=self.folder,
                        XDG_STATE_HOME=os.path.join(self.folder, "state"),
                        XDG_CONFIG_HOME=os.path.join(self.folder, "config"))
        self.env.pop("PIPEWIRE_REMOTE", None)
        self.process = ls.start_child(["pipewire"], env=self.env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.pid = self.process.pid
        if not ls.wait_for(lambda: os.path.exists(os.path.join(self.folder, "pipewire-0")), 15):
            self.close()
            raise RuntimeError("the pipewire daemon did not start")

    def output(self, *command):
        return subprocess.run(command, env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, timeout=30).stdout

    def try_link(self, producer, consumer):
        """Links `producer`'s output port to `consumer`'s input port once both exist."""
        inputs = [line.strip() for line in self.output("pw-link", "-i").splitlines()
                  if line.strip().startswith(consumer + ":")]
        if not inputs or (producer + ":out_0") not in self.output("pw-link", "-o"):
            return False
        return subprocess.run(["pw-link", producer + ":out_0", inputs[0]], env=self.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=30).returncode == 0

    def close(self):
        ls.stop_child(self.process)
        shutil.rmtree(self.folder, ignore_errors=True)


def received(path):
    """The last count of frames that halo_pipewire_zones reported having received."""
    try:
        with open(path) as log:
            lines = [line.split() for line in log if line.startswith("received ")]
    except OSError:
        return 0
    return int(lines[-1][1]) if lines else 0


ATTEMPTS = 4
LINK_DELAY = 0.5


def start_pipewire_pair(binary, args, daemon, log, scene):
    """The producer of `scene` ("middle BGRx", ...) and halo_pipewire_zones, linked; (producer,
    consumer, frame counter) once frames flow, else None (both ended): such a start is given up
    and made again."""
    command = [args.pipewire_producer, PRODUCER_NODE, *scene.split(), str(PIPEWIRE_SCREEN[0]),
               str(PIPEWIRE_SCREEN[1]), str(PIPEWIRE_RATE)]
    producer = Painter(command, daemon.env)
    consumer = ls.start_child([binary, PRODUCER_NODE, args.sample_config, str(PERIOD_MS)],
                              env=daemon.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=log)
    counter = ls.FrameCounter(consumer.stdout.fileno(), FRAME_LENGTH)
    flowing = False
    try:
        time.sleep(LINK_DELAY)
        if not ls.wait_for(lambda: daemon.try_link(PRODUCER_NODE, "halovane-screen"),
                           START_TIMEOUT, 0.2):
            raise RuntimeError("cannot link the producer to the stream")
        if ls.wait_for(lambda: counter.count() >= 10, START_TIMEOUT):
            first = received(log.name)
            time.sleep(2.2)  # the count comes once a second
            flowing = received(log.name) - first >= PIPEWIRE_RATE
    finally:
        if not flowing:
            ls.stop_child(consumer)
            producer.close()
            counter.stop()
            consumer.stdout.close()
    return (producer, consumer, counter) if flowing else None


def run_pipewire_zones(binary, args, daemon, scene):
    for attempt in range(1, ATTEMPTS + 1):
        log = tempfile.NamedTemporaryFile(prefix="halo-pw-zones-", suffix=".log", delete=False)
        try:
            pair = start_pipewire_pair(binary, args, daemon, log, scene)
            if pair is None:
                say_progress("  (the stream stopped after its first frames: again, %d of %d)"
                             % (attempt, ATTEMPTS))
                continue
            producer, consumer, counter = pair
            try:
                groups = {"server": [daemon.pid], "painter": [producer.pid],
                          "program": [consumer.pid]}
                return measure(groups, args.seconds, counter, extra=lambda: received(log.name))
            finally:
                ls.stop_child(consumer)
                producer.close()
                counter.stop()
                consumer.stdout.close()
        finally:
            log.close()
            os.unlink(log.name)
    raise RuntimeError("the PipeWire stream never kept going")


def pipewire_part(args):
    """{"middle BGRx": {"halovane": run, "baseline": run}, ...}: each scene and format read by
    our halo_pipewire_zones and by the baseline's, one after the other."""
    daemon = PipeWireDaemon()
    try:
        say_progress("pipewire: private daemon in %s, producer %dx%d at %d Hz"
                     % (daemon.folder, PIPEWIRE_SCREEN[0], PIPEWIRE_SCREEN[1], PIPEWIRE_RATE))
        baseline = args.baseline and os.path.join(args.baseline, "bin", "halo_pipewire_zones")
        results = {}
        for scene in PIPEWIRE_SCENES:
            for form in PIPEWIRE_FORMATS:
                name = "%s %s" % (scene, form)
                say_progress("  %s: halo_pipewire_zones, %.0f s" % (name, args.seconds))
                runs = {"halovane": run_pipewire_zones(args.pipewire_zones, args, daemon, name)}
                if baseline and os.path.exists(baseline):
                    say_progress("  %s: the baseline's halo_pipewire_zones" % name)
                    runs["baseline"] = run_pipewire_zones(baseline, args, daemon, name)
                results[name] = runs
        return results
    finally:
        daemon.close()


# The report.

def with_server(runs, name):
    """% of a core of the program plus what the capture made the display server do (its CPU
    in the run minus its CPU with the painter alone, not below 0)."""
    run = runs[name]
    alone = runs.get("painter alone")
    extra = share(run, "server") - (share(alone, "server") if alone else 0.0)
    return share(run, "program") + max(extra, 0.0)


def ratio(a, b):
    return a / b if b > 0 else float("inf")


def fmt_ratio(value):
    return "-" if value is None else ("inf" if value == float("inf") else "%.2f" % value)


def part_table(title, results, server_name, painter_name):
    rows = []
    for scene, runs in results.items():
        alone = runs.get("painter alone")
        for name, run in runs.items():
            measured = name != "painter alone"
            server = share(run, "server")
            rows.append([
                scene, name, "%.1f s" % run["wall"],
                "%.1f" % (run["frames"] / run["wall"]) if measured else "-",
                "%.2f%%" % share(run, "program") if measured else "-",
                "%.2f%%" % server,
                "%+.2f" % (server - share(alone, "server")) if measured and alone else "-",
                "%.2f%%" % with_server(runs, name) if measured else "-",
                "%.2f%%" % share(run, "painter"),
                "%.0f" % (run["extra"] / run["wall"]) if "extra" in run else "-",
                run["distinct"] if measured else "-", run["broken"] if measured else "-"])
    return title + "\n" + x11_report.table(
        ["scene", "run", "wall", "frames/s", "program, % of a core", server_name,
         "its change for the capture", "program + that change", painter_name,
         "frames in/s", "distinct frames", "broken"], rows, text_columns=2)


def goals(report):
    """The figures the goals are read from: (label, value, goal text, met or None)."""
    lines = []

    def add(label, value, goal, met):
        lines.append((label, value, goal, met))

    for part in ("x11", "sway"):
        results = report.get(part)
        if not results:
            continue
        still = with_server(results["still"], "halovane")
        middle = with_server(results["middle"], "halovane")
        everywhere = with_server(results["everywhere"], "halovane")
        r = ratio(still, everywhere)
        add("%s: still / moving everywhere (with the server's part)" % part, fmt_ratio(r),
            "<= 0.10", r <= 0.10)
        r = ratio(middle, still)
        add("%s: middle only / still (with the server's part)" % part, fmt_ratio(r), "<= 1.5",
            r <= 1.5)
        if "baseline" in results["everywhere"]:
            r = ratio(everywhere, with_server(results["everywhere"], "baseline"))
            add("%s: moving everywhere, now / baseline (with the server's part)" % part,
                fmt_ratio(r), "<= 1 (within noise)", r <= 1.1)
        else:
            add("%s: moving everywhere, now / baseline" % part, "-", "<= 1", None)
        if "ffmpeg way" in results["everywhere"]:
            for scene in SCENES:
                runs = results[scene]
                add("%s, %s: ffmpeg way / halovane (with the server's part)" % (part, scene),
                    fmt_ratio(ratio(with_server(runs, "ffmpeg way"),
                                    with_server(runs, "halovane"))), "(for comparison)", None)
    for scene, runs in (report.get("pipewire") or {}).items():
        ours = share(runs["halovane"], "program")
        add("pipewire 4K60 %s: our process, %% of a core" % scene, "%.2f%%" % ours, "<= 2%",
            ours <= 2.0)
        r = ratio(ours, share(runs["baseline"], "program")) if "baseline" in runs else None
        add("pipewire 4K60 %s: ours / baseline" % scene, fmt_ratio(r), "<= 0.10",
            None if r is None else r <= 0.10)
    return lines


def machine():
    model = ""
    try:
        with open("/proc/cpuinfo") as info:
            model = next((line.split(":", 1)[1].strip() for line in info
                          if line.startswith("model name")), "")
    except OSError:
        pass
    return {"cpu": model, "cpus": os.cpu_count(), "kernel": platform.release(),
            "load average": os.getloadavg()}


def text_report(report):
    out = []
    m = report["machine"]
    out.append("Machine: %s, %d CPUs, Linux %s; load average at the start %.2f %.2f %.2f"
               % (m["cpu"], m["cpus"], m["kernel"], *m["load average"]))
    if any(part in report for part in ("x11", "sway", "pipewire")):
        out.append("Each run %.0f s of wall time after %d s of warm-up; halovane at TimerFrame "
                   "%d with the 14 zones of config.txt; painters at %d frames/s%s\n"
                   % (report["seconds"], WARMUP_SECONDS, PERIOD_MS, SCENE_FPS,
                      "; baseline: " + report["baseline"] if report["baseline"] else
                      "; no baseline build"))
    if report.get("tick report"):
        out.append(report["tick report"])
    if report.get("x11"):
        out.append(part_table("X11, 1920x1080 Xvfb (ffmpeg way: x11grab at 50 frames/s + "
                              "halo_rawvideo_zones)", report["x11"], "Xvfb",
                              "painter (screen_painter_x11)"))
    if report.get("sway"):
        out.append(part_table("Headless sway (pixman), 1920x1080", report["sway"], "sway",
                              "painter (scene_painter_wayland)"))
    if report.get("pipewire"):
        out.append(part_table("PipeWire, 3840x2160 at 60 Hz (halo_pipewire_zones; frames in/s: "
                              "those PipeWire handed over; middle with video damage)",
                              report["pipewire"], "pipewire daemon",
                              "producer (pipewire_scene_producer)"))
    if "latency" in report:
        out.append(latency_bench.report(report["latency"]))
    rows = [[label, value, goal, "-" if met is None else ("yes" if met else "no")]
            for label, value, goal, met in goals(report)]
    out.append("Ratios of this run\n" + x11_report.table(["figure", "value", "goal", "met"],
                                                          rows))
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=15)
    parser.add_argument("--parts", default="x11,sway,pipewire,latency")
    parser.add_argument("--samples", type=int, default=latency_bench.SAMPLES,
                        help="changes measured on each path of the latency part")
    parser.add_argument("--baseline", help="a build folder of the code to compare with")
    parser.add_argument("--tick-bench", action="store_true",
                        help="run halo_x11_bench first, as before the scenes")
    parser.add_argument("--inside-sway", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--sway-result", help=argparse.SUPPRESS)
    for name in ("halovane", "sample-config", "alsa-config", "x11-painter", "wayland-painter",
                 "reader", "x11-bench", "pipewire-zones", "pipewire-producer", "report", "json",
                 "tick-json", "oracle"):
        parser.add_argument("--" + name)
    args = parser.parse_args()
    for name in ("halovane", "sample_config", "alsa_config", "x11_painter", "wayland_painter",
                 "reader", "x11_bench", "pipewire_zones", "pipewire_producer", "report", "json",
                 "tick_json", "baseline", "oracle"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    if args.inside_sway:
        sway_inside(args)
        return

    report = {"machine": machine(), "seconds": args.seconds, "baseline": args.baseline}
    args.tick_report = None
    parts = args.parts.split(",")
    if "x11" in parts:
        report["x11"] = x11_part(args)
    if "sway" in parts:
        say_progress("sway: a private headless sway")
        report["sway"] = sway_part(args)
    if "pipewire" in parts:
        report["pipewire"] = pipewire_part(args)
    if "latency" in parts:
        report["latency"] = latency_bench.latency_part(args)
    report["tick report"] = args.tick_report
    report["goals"] = [{"figure": label, "value": value, "goal": goal, "met": met}
                       for label, value, goal, met in goals(report)]
    text = text_report(report)
    print(text)
    if args.report:
        with open(args.report, "w") as out:
            out.write(text + "\n")
    if args.json:
        with open(args.json, "w") as out:
            json.dump(report, out, indent=1)


if __name__ == "__main__":
    main()
