#!/usr/bin/env python3
"""Soak run of the Linux Halovane: the real program on a private 1920x1080 Xvfb with all 14
zones at a 20 ms period, its frames going to a pseudo-terminal (--port), suspended and resumed
through a mock login manager every minute (PrepareForSleep true, SUSPEND_SECONDS later false),
then closed with its "x" label.

Every SAMPLE_SECONDS while it runs (not while suspended) it samples the process's resident
memory (VmRSS), its open file descriptors (/proc/pid/fd), its threads, and its shared-memory
segments (the SYSV mappings in /proc/pid/maps, and the segments it created in
/proc/sysvipc/shm). Fails when a frame is broken (every frame is FRAME_LENGTH bytes starting
with 0xFF), frames come while suspended or do not come back after a resume, the sleep lock is
not released for a suspend or not taken again after it, fewer than MIN_SHARE of the frames
expected at the period arrive, the resident memory at the end exceeds the first sample by more
than 4 MiB, the descriptors ever exceed the first sample, a segment count ever differs from the
first sample, or the program does not end on its "x" label or leaves a segment behind.

    soak_linux.py --minutes 10 [--report FILE] --halovane BIN --resources DIR
                  --sample-config FILE --alsa-config FILE
"""

import argparse
import os
import sys
import time

# No bytecode caches in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measured_session as ls  # noqa: E402

PERIOD_MS = 20
FRAME_LENGTH = 43  # Channels 42 + the sync byte
SUSPEND_SECONDS = 5
CYCLE_SECONDS = 60
SAMPLE_SECONDS = 5
# The timer starts again after each tick, so frames come every period plus the tick (and the
# timer's own lateness): somewhat fewer than one per period.
MIN_SHARE = 0.5
RSS_GROWTH_KIB = 4096


class Sampler:
    """Samples of the process's resources, taken only while it is not suspended."""


    def __init__(self, pid):
        self.pid = pid
        self.samples = []
        self.next_time = 0.0
        self.first_targets = None
        self.last_targets = None

    def take(self):
        values = {
            "rss_kib": ls.rss_kib(self.pid),
            "fds": ls.open_descriptors(self.pid),
            "threads": ls.threads(self.pid),
            "sysv_mapped": ls.attached_segments(self.pid),
            "shm_created": ls.segments_created_by(self.pid),
        }
        if None not in values.values():
            self.samples.append(values)
            # What the descriptors are, at the first sample and the latest.
            targets = ls.descriptor_targets(self.pid)
            self.first_targets = self.first_targets or targets
            self.last_targets = targets
        self.next_time = time.monotonic() + SAMPLE_SECONDS

    def sleep(self, seconds):
        """Sleeps `seconds`, sampling on the way."""
        end = time.monotonic() + seconds
        while True:
            now = time.monotonic()
            if now >= self.next_time:
                self.take()
            if now >= end:
                return
            time.sleep(max(0.0, min(end, self.next_time) - now))

    def figures(self, key):
        values = [s[key] for s in self.samples]
        return values[0], values[-1], min(values), max(values)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--report")
    for name in ("halovane", "resources", "sample-config", "alsa-config"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    # The program runs in a folder of its own.
    for name in ("halovane", "resources", "sample_config", "alsa_config"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    server = bus = terminal = program = None
    failures = []
    try:
        server = ls.PrivateXServer(1920, 1080)
        bus = ls.LoginManager()
        terminal = ls.PseudoTerminal(FRAME_LENGTH)
        program = ls.Halovane(args.halovane, args.resources,
                              ls.sample_config(args.sample_config, PERIOD_MS), server.name,
                              terminal.port, args.alsa_config, bus=bus.address,
                              prefix="halovane-soak-linux-")
        counter = terminal.counter
        if not ls.wait_for(lambda: counter.count() >= 10, 60):
            print("FAIL: no frames\n--- output:\n%s--- trace:\n%s" % (program.output(),
                                                                    program.trace()))
            return 1
        if not ls.wait_for(lambda: bus.holds_sleep_lock("Halovane"), 20, 0.5):
            failures.append("the program holds no sleep lock: power events are not connected")
        time.sleep(2)  # past the start: the first sample shows the running program
        sampler = Sampler(program.pid)
        sampler.take()

        started = time.monotonic()
        end = started + args.minutes * 60
        suspended_total = 0.0
        cycles = 0
        while time.monotonic() < end:
            sampler.sleep(max(0.0, min(CYCLE_SECONDS - SUSPEND_SECONDS, end - time.monotonic())))
            if time.monotonic() >= end:
                break
            cycles += 1
            suspend_start = time.monotonic()
            bus.prepare_for_sleep(True)
            # The suspend takes effect when the program has handled the signal: frames stop.
            if not ls.wait_for(lambda: counter.quiet_for(0.5), 10, 0.05):
                failures.append("frames did not stop on suspend (cycle %d)" % cycles)
            frames_at_suspend = counter.count()
            if not ls.wait_for(lambda: not bus.holds_sleep_lock("Halovane"), 5, 0.2):
                failures.append("the sleep lock was not released on suspend (cycle %d)" % cycles)
            time.sleep(max(0.0, suspend_start + SUSPEND_SECONDS - time.monotonic()))
            if counter.count() != frames_at_suspend:
                failures.append("%d frames sent while suspended (cycle %d)"
                                % (counter.count() - frames_at_suspend, cycles))
            bus.prepare_for_sleep(False)
            suspended_total += time.monotonic() - suspend_start
            if not ls.wait_for(lambda: counter.count() > frames_at_suspend + 5, 30, 0.05):
                failures.append("frames did not resume (cycle %d)" % cycles)
            if not ls.wait_for(lambda: bus.holds_sleep_lock("Halovane"), 10, 0.2):
                failures.append("the sleep lock was not taken again on resume (cycle %d)" % cycles)
            sampler.take()
        stopped = time.monotonic()
        sampler.take()
        cpu_seconds = (ls.cpu_ticks(program.pid) or 0) / ls.CLOCK_TICKS
        running_seconds = stopped - started - suspended_total
        frames_before_close = counter.count()

        # The "x" label runs the shutdown: close sound, screen released, device closed, end.
        exit_code = None
        if program.click_close_label(server.name):
            exit_code = program.wait_exit(30)
        if exit_code is None:
            failures.append("the program did not end on its \"x\" label")
            program.close(keep_folder=True)
        elif exit_code != 0:
            failures.append("the program ended with exit code %d" % exit_code)
        time.sleep(0.5)
        segments_left = ls.segments_created_by(program.pid)
        if segments_left:
            failures.append("%d shared-memory segments of the program outlived it"
                            % segments_left)
        buses_left = program.buses_left_behind()
        if buses_left:
            failures.append("bus daemons of the program outlived it: " + ", ".join(buses_left))
        time.sleep(0.3)  # the last bytes through the terminal
        frames = counter.snapshot()

        expected = running_seconds * 1000 / PERIOD_MS
        if frames["broken"] or frames["left_over"]:
            failures.append("%d broken frames, %d bytes of a partial frame at the end"
                            % (frames["broken"], frames["left_over"]))
        if frames["frames"] < MIN_SHARE * expected:
            failures.append("fewer than %.0f%% of the frames expected at the period"
                            % (100 * MIN_SHARE))
        rss = sampler.figures("rss_kib")
        fds = sampler.figures("fds")
        thread_counts = sampler.figures("threads")
        mapped = sampler.figures("sysv_mapped")
        created = sampler.figures("shm_created")
        if rss[1] > rss[0] + RSS_GROWTH_KIB:
            failures.append("resident memory grew by more than %d KiB" % RSS_GROWTH_KIB)
        # Descriptors may fall below the first sample (Qt's pooled threads end after 30 idle
        # seconds and close their event descriptors) but never rise above it.
        if fds[3] > fds[0]:
            failures.append("open descriptors rose: first %d, max %d" % (fds[0], fds[3]))
        # One segment per zone, all the time.
        for name, figures in (("mapped segments", mapped), ("created segments", created)):
            if figures[2] != figures[0] or figures[3] != figures[0]:
                failures.append("%s changed: first %d, min %d, max %d"
                                % (name, figures[0], figures[2], figures[3]))
        if fds[3] > fds[0]:
            failures.append("descriptors at the first sample: %s; at the last: %s"
                            % (sorted(sampler.first_targets.items()),
                               sorted(sampler.last_targets.items())))

        lines = [
            "soak (Linux): %.1f minutes, %d suspend/resume cycles of %d s, period %d ms, "
            "14 zones, %d-byte frames, Xvfb 1920x1080x24" % (args.minutes, cycles,
                                                              SUSPEND_SECONDS, PERIOD_MS,
                                                              FRAME_LENGTH),
            "frames received %d (before close %d), whole %d, broken %d, distinct %d; "
            "expected at the period over %.1f s running %.0f (received/expected %.3f)"
            % (frames["frames"], frames_before_close, frames["frames"], frames["broken"],
               frames["distinct"], running_seconds, expected,
               frames["frames"] / expected if expected else 0),
            "cpu %.1f s over the run (%.2f %% of a core over %.1f s, suspends included)"
            % (cpu_seconds, 100 * cpu_seconds / (stopped - started) if stopped > started else 0,
               stopped - started),
            "samples: %d, every %d s while running" % (len(sampler.samples), SAMPLE_SECONDS),
            "VmRSS KiB: first %d, last %d, min %d, max %d" % rss,
            "open descriptors: first %d, last %d, min %d, max %d" % fds,
            "threads: first %d, last %d, min %d, max %d" % thread_counts,
            "SYSV segments mapped: first %d, last %d, min %d, max %d" % mapped,
            "segments created (/proc/sysvipc/shm): first %d, last %d, min %d, max %d; "
            "left after exit %d" % (created + (segments_left,)),
            "exit code %s" % exit_code,
        ]
        lines += ["FAIL: " + failure for failure in failures] or ["result: pass"]
        if failures:
            lines += ["--- output:", program.output().rstrip(), "--- trace (end):"]
            lines += program.trace().splitlines()[-40:]
        text = "\n".join(lines)
        print(text)
        if args.report:
            with open(args.report, "w") as report:
                report.write(text + "\n")
        return 1 if failures else 0
    finally:
        for piece in (program, terminal, bus, server):
            if piece is not None:
                piece.close()


if __name__ == "__main__":
    sys.exit(main())
