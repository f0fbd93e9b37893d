#!/usr/bin/env python3
"""Soak run: Halovane under wine with all 14 zones at a 20 ms period for a while, suspended and
resumed every minute (a suspend lasts SUSPEND_SECONDS), then closed. Reports frames sent
against ticks expected, the tick times, and the process's memory, handles and GDI/user objects
at the start and the end; fails when frames stop, when any frame is sent while suspended, or
when memory or object counts grow.

    soak.py --minutes 10 [--report FILE] <paths as for halovane_e2e.py>
"""

import argparse
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from wine_session import WineSession, wait_for, windows_path  # noqa: E402

PERIOD_MS = 20
SUSPEND_SECONDS = 5
WINDOW = ["--class", "HalovaneMainWindow"]


def rss_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def halovane_pid(folder):
    """The Unix pid of the Halovane.exe process running in `folder`."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/cwd" % entry) != folder:
                continue
            with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                if b"Halovane.exe" in cmdline.read():
                    return int(entry)
        except OSError:
            continue
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--report")
    parser.add_argument("--no-suspend", action="store_true",
                        help="run without suspend and resume (for timing the ticks)")
    for name in ("wine-run", "winmsg", "halovane", "driver", "resources", "sample-config"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()

    session = WineSession(args.wine_run, args.winmsg, "halovane-soak-")
    try:
        session.copy(args.halovane, "Halovane.exe")
        session.copy(args.driver, "ftd2xx.dll")
        session.copy(args.resources, "resource")
        with open(args.sample_config, encoding="latin-1") as sample:
            config = re.sub(r"TimerFrame = \d+;", "TimerFrame = %d;" % PERIOD_MS, sample.read())
        session.write("config.txt", config)
        stats_path = os.path.join(session.folder, "stats.txt")
        session.start("Halovane.exe", extra_env={"HALO_TICK_STATS": windows_path(stats_path)})
        if not wait_for(lambda: len(session.frames()) >= 10, 120):
            print("FAIL: no frames; trace:", session.trace())
            return 1
        pid = wait_for(lambda: halovane_pid(session.folder), 30)
        time.sleep(2)
        rss_start = rss_kib(pid) if pid else None

        failures = []
        started = time.monotonic()
        end = started + args.minutes * 60
        suspended_total = 0.0
        cycles = 0
        while time.monotonic() < end:
            time.sleep(max(0.0, min(60 - SUSPEND_SECONDS, end - time.monotonic())))
            if time.monotonic() >= end or args.no_suspend:
                continue
            session.winmsg(*WINDOW, "send", "WM_POWERBROADCAST", "4", "0")
            suspend_start = time.monotonic()
            frames_at_suspend = len(session.frames())
            time.sleep(SUSPEND_SECONDS)
            if len(session.frames()) != frames_at_suspend:
                failures.append("frames sent while suspended (cycle %d)" % cycles)
            session.winmsg(*WINDOW, "send", "WM_POWERBROADCAST", "7", "0")
            suspended_total += time.monotonic() - suspend_start
            cycles += 1
            if not wait_for(lambda: len(session.frames()) > frames_at_suspend + 5, 30):
                failures.append("frames did not resume (cycle %d)" % cycles)
        running_seconds = time.monotonic() - started - suspended_total
        rss_end = rss_kib(pid) if pid else None
        frames_before_close = len(session.frames())
        session.winmsg(*WINDOW, "post", "WM_CLOSE")
        if not session.wait_exit(60):
            failures.append("the program did not end on WM_CLOSE")
        stats = {}
        if os.path.exists(stats_path):
            with open(stats_path) as report:
                for line in report:
                    key, *values = line.split()
                    stats[key] = values
        calls = session.driver_calls()
        frames = len([1 for name, f in calls if name == "FT_Write"])
        bad_writes = [f for name, f in calls if name == "FT_Write" and f.get("count") != "43"]
        if bad_writes:
            failures.append("%d writes of another length" % len(bad_writes))
        ticks = int(stats.get("ticks", ["0"])[0])
        median_us = float(stats.get("tick_median_us", ["0"])[0])
        expected = running_seconds * 1000 / PERIOD_MS
        expected_paced = running_seconds * 1000 / (PERIOD_MS + median_us / 1000)
        cpu = float(stats.get("cpu_seconds", ["0"])[0])
        seconds = float(stats.get("seconds", ["1"])[0])

        def snapshot(name):
            values = stats.get(name, [])
            return dict(zip(values[0::2], (int(v) for v in values[1::2])))

        start_snapshot, end_snapshot = snapshot("start"), snapshot("end")
        lines = [
            "soak: %.1f minutes, %d suspend/resume cycles, period %d ms, 14 zones, 43-byte frames"
            % (args.minutes, cycles, PERIOD_MS),
            "frames sent %d (before close %d), ticks %d, ticks expected at the period %.0f "
            "(frames/expected %.3f)" % (frames, frames_before_close, ticks, expected,
                                        frames / expected if expected else 0),
            # Each tick starts the timer again at its end, so the time between frames is the
            # period plus the tick itself.
            "ticks expected at the period plus the median tick %.0f (frames/expected %.3f)"
            % (expected_paced, frames / expected_paced if expected_paced else 0),
            "tick median %.1f us, p90 %s us, max %s us; cpu %.1f s of %.1f s (%.2f %% of a core)"
            % (median_us, stats.get("tick_p90_us", ["?"])[0], stats.get("tick_max_us", ["?"])[0],
               cpu, seconds, 100 * cpu / seconds if seconds else 0),
            "process RSS (Linux, KiB): start %s, end %s" % (rss_start, rss_end),
            "start: %s" % start_snapshot,
            "end:   %s" % end_snapshot,
        ]
        for key in ("handles", "gdi_objects", "user_objects"):
            if start_snapshot and end_snapshot and end_snapshot.get(key) != start_snapshot.get(key):
                failures.append("%s changed: %s -> %s" % (key, start_snapshot.get(key),
                                                          end_snapshot.get(key)))
        if rss_start and rss_end and rss_end > rss_start + 4096:
            failures.append("RSS grew by more than 4 MiB")
        if frames < 0.5 * expected:
            failures.append("fewer than half the expected frames")
        lines += ["FAIL: " + failure for failure in failures] or ["result: pass"]
        text = "\n".join(lines)
        print(text)
        if args.report:
            with open(args.report, "w") as report:
                report.write(text + "\n")
        return 1 if failures else 0
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
