#!/usr/bin/env python3
"""The Linux program's cost against what a user could script instead, on one private
1920x1080x24 Xvfb painted with halo_x11_bench's picture, all in one run:

1. halo_x11_bench: the tick's capture and reduction (medians, share of the wire time).
2. The X server alone, idle, for IDLE_SECONDS: its own base CPU.
3. ROUNDS rounds, each of two runs of SECONDS seconds of wall time (after a warm-up):
   - ours: the real halovane with the shipped config.txt at TimerFrame 20, frames going to a
     pseudo-terminal (--port), no power events;
   - the ffmpeg way: ffmpeg -f x11grab grabbing the whole screen at 50 frames per second into
     a pipe as raw BGRx frames, read by halo_rawvideo_zones, which averages the same 14 zones
     with the same code as the tick and writes each 43-byte frame out.
   For each run: the CPU time (utime + stime from /proc/<pid>/stat, all threads) of the
   program's processes and of the X server over the same wall time, and the frames produced.

    linux_bench.py --build DIR [--seconds 30] [--rounds 3] [--repetitions 5] [--report FILE]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
# No bytecode caches in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "tests", "soak_linux"))
sys.path.insert(0, HERE)
import measured_session as ls  # noqa: E402
import x11_report  # noqa: E402

SCREEN = (1920, 1080)
PERIOD_MS = 20
FRAMES_PER_SECOND = 50  # the same pace as the 20 ms period
FRAME_LENGTH = 43
WARMUP_SECONDS = 3
IDLE_SECONDS = 10

FFMPEG = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
          "-f", "x11grab", "-framerate", str(FRAMES_PER_SECOND),
          "-video_size", "%dx%d" % SCREEN, "-draw_mouse", "0", "-i", None,
          "-c:v", "copy", "-f", "rawvideo", "-"]


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        ticks = ls.cpu_ticks(pid)
        if ticks is None:
            raise RuntimeError("process %d ended during the measurement" % pid)
        total += ticks
    return total / ls.CLOCK_TICKS


def measure(server, pids, counter, seconds):
    """CPU of `pids` and of the X server, and frames counted, over `seconds` of wall time."""
    time.sleep(WARMUP_SECONDS)
    start = (time.monotonic(), cpu_seconds(pids), cpu_seconds([server.pid]), counter.count())
    time.sleep(seconds)
    end = (time.monotonic(), cpu_seconds(pids), cpu_seconds([server.pid]), counter.count())
    snapshot = counter.snapshot()
    return {"wall": end[0] - start[0], "cpu": end[1] - start[1], "server": end[2] - start[2],
            "frames": end[3] - start[3], "broken": snapshot["broken"]}


def run_halovane(args, server, seconds):
    terminal = ls.PseudoTerminal(FRAME_LENGTH)
    program = ls.Halovane(args.halovane, args.resources,
                          ls.sample_config(args.sample_config, PERIOD_MS), server.name,
                          terminal.port, args.alsa_config, prefix="halovane-bench-",
                          trace=False)
    try:
        if not ls.wait_for(lambda: terminal.counter.count() >= 10, 60):
            raise RuntimeError("halovane sent no frames:\n" + program.output())
        return measure(server, [program.pid], terminal.counter, seconds)
    finally:
        program.close()
        terminal.close()


def run_ffmpeg(args, server, seconds):
    command = [server.name if part is None else part for part in FFMPEG]
    grabber = ls.start_child(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, env=dict(os.environ, DISPLAY=server.name))
    reader = ls.start_child([args.reader, args.sample_config, str(SCREEN[0]), str(SCREEN[1])],
                            stdin=grabber.stdout, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    grabber.stdout.close()  # the reader holds the pipe now
    counter = ls.FrameCounter(reader.stdout.fileno(), FRAME_LENGTH)
    try:
        if not ls.wait_for(lambda: counter.count() >= 10, 60):
            raise RuntimeError("ffmpeg and the reader produced no frames")
        return measure(server, [grabber.pid, reader.pid], counter, seconds)
    finally:
        ls.stop_child(grabber)
        ls.stop_child(reader)
        counter.stop()
        reader.stdout.close()


def share(run, with_server=False):
    cpu = run["cpu"] + (run["server"] if with_server else 0)
    return 100 * cpu / run["wall"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--report")
    for name in ("x11-bench", "halovane", "reader", "resources", "sample-config", "alsa-config",
                 "json"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    # The programs run in folders of their own.
    for name in ("x11_bench", "halovane", "reader", "resources", "sample_config", "alsa_config",
                 "json"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    lines = []

    def say(text=""):
        print(text, flush=True)
        lines.append(text)

    server = ls.PrivateXServer(*SCREEN)
    try:
        print("private Xvfb %s; halo_x11_bench first (about a minute)..." % server.name,
              file=sys.stderr, flush=True)
        data = x11_report.run(args.x11_bench, server.name, args.json, args.repetitions)
        say(x11_report.report(data))

        idle_start = cpu_seconds([server.pid])
        time.sleep(IDLE_SECONDS)
        idle = 100 * (cpu_seconds([server.pid]) - idle_start) / IDLE_SECONDS

        runs = []
        for round_number in range(1, args.rounds + 1):
            print("round %d of %d: halovane, then ffmpeg, %.0f s each..."
                  % (round_number, args.rounds, args.seconds), file=sys.stderr, flush=True)
            runs.append((run_halovane(args, server, args.seconds),
                         run_ffmpeg(args, server, args.seconds)))
    finally:
        server.close()

    say("CPU over the same wall time, 1920x1080, 14 zones, %d frames/s wanted "
        "(the X server idle: %.2f%% of a core)" % (FRAMES_PER_SECOND, idle))
    rows = []
    for number, (ours, theirs) in enumerate(runs, 1):
        for name, run in (("halovane", ours), ("ffmpeg x11grab + reader", theirs)):
            rows.append(["%d %s" % (number, name), "%.1f s" % run["wall"], run["frames"],
                         "%.1f" % (run["frames"] / run["wall"]), "%.2f s" % run["cpu"],
                         "%.2f%%" % share(run), "%.2f%%" % share(run, True),
                         "%.3f ms" % (1e3 * run["cpu"] / run["frames"] if run["frames"] else 0),
                         run["broken"]])
    say(x11_report.table(["round, program", "wall", "frames", "frames/s", "CPU",
                          "% of a core", "with the X server", "CPU per frame", "broken"], rows))
    process_ratios = [share(t) / share(o) for o, t in runs if share(o) > 0]
    server_ratios = [share(t, True) / share(o, True) for o, t in runs if share(o, True) > 0]
    say("halovane, % of a core: median " + "%.2f%%" % statistics.median(share(o) for o, _ in runs)
        + " (with the X server %.2f%%); goal at most 2%%"
        % statistics.median(share(o, True) for o, _ in runs))
    say("ffmpeg way / halovane, CPU share: per round %s, median %.1f; with the X server's CPU: "
        "per round %s, median %.1f"
        % (", ".join("%.1f" % r for r in process_ratios), statistics.median(process_ratios),
           ", ".join("%.1f" % r for r in server_ratios), statistics.median(server_ratios)))
    if args.report:
        with open(args.report, "w") as report:
            report.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
