#!/usr/bin/python3
"""halovane end to end on Wayland: the real Linux program inside a headless sway session
(started by sway-session), reading the screen through wlroots screen copies and talking to a
pseudo-terminal through --port. The output shows a known picture (its background, drawn by
wayland_pattern.py); every frame, once the picture is shown, must equal byte for byte what
frame_oracle computes from the same pixels with the same settings, at two output sizes.

Qt runs with its offscreen platform: the capture has its own connection to the compositor,
whatever Qt draws on."""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e_linux",
                                "support"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from linux_session import (RUN_MARK, STEP_TIMEOUT, Pty, _end, _popen,  # noqa: E402
                           end_left_behind, split_frames, wait_for)
from sway_outputs import NestedSway  # noqa: E402
import e2e_scene as scene  # noqa: E402

ARGS = None


def config_text(channels):
    return scene.config_text(ARGS.sample_config, channels)


def swaymsg(*arguments):
    result = subprocess.run(["swaymsg", *arguments], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=STEP_TIMEOUT)
    if result.returncode != 0:
        raise AssertionError("swaymsg %s: %s" % (" ".join(arguments), result.stdout))


class HalovaneCase(unittest.TestCase):
    """A halovane started on a pseudo-terminal, in a folder of its own."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="halovane-wayland-e2e-")
        self.process = None
        self.pty = None

    def tearDown(self):
        _end(self.process)
        if self.pty is not None:
            self.pty.close()
        left_behind = end_left_behind("%s=%s" % (RUN_MARK, self.folder))
        if os.environ.get("HALO_E2E_KEEP") == "1":
            print("kept " + self.folder, file=sys.stderr)
        else:
            shutil.rmtree(self.folder, ignore_errors=True)
        self.assertEqual(left_behind, [], "bus daemons outlived the run")

    def oracle_frame(self, channels, size, pattern):
        return scene.oracle_frame(
            [ARGS.oracle, "--pixels", "bgrx32", "--screen", pattern + ".bgrx"],
            os.path.join(self.folder, "oracle"), size, config=config_text(channels))

    def start_halovane(self, channels, wayland_display=None):
        shutil.copytree(ARGS.resources, os.path.join(self.folder, "resource"))
        with open(os.path.join(self.folder, "config.txt"), "w", encoding="latin-1") as out:
            out.write(config_text(channels))
        sounds = os.path.join(self.folder, "sounds.raw")
        alsa = os.path.join(self.folder, "asound.conf")
        with open(alsa, "w") as conf:
            conf.write('pcm.!default {\n  type file\n  slave.pcm "null"\n'
                       '  file "|cat >> %s"\n  format "raw"\n}\n'
                       'pcm.null { type null }\n' % sounds)
        no_bus = "unix:path=" + os.path.join(self.folder, "no-bus")
        env = dict(os.environ)
        for name in ("DISPLAY", "SESSION_MANAGER"):
            env.pop(name, None)
        env.update({
            RUN_MARK: self.folder,
            "QT_QPA_PLATFORM": "offscreen",
            "HALO_TRACE_LOG": os.path.join(self.folder, "trace.log"),
            "ALSA_CONFIG_PATH": alsa,
            "DBUS_SYSTEM_BUS_ADDRESS": no_bus,
            "DBUS_SESSION_BUS_ADDRESS": no_bus,
            "HOME": self.folder,
            "XDG_CONFIG_HOME": os.path.join(self.folder, ".config"),
        })
        if wayland_display is not None:
            env["WAYLAND_DISPLAY"] = wayland_display
        self.pty = Pty()
        self.output = open(os.path.join(self.folder, "output.txt"), "wb")
        self.process = _popen([ARGS.halovane, "--port", self.pty.path], cwd=self.folder,
                              env=env, stdin=subprocess.DEVNULL, stdout=self.output,
                              stderr=subprocess.STDOUT)
        self.output.close()

    def program_output(self):
        with open(os.path.join(self.folder, "output.txt"), errors="replace") as out:
            text = out.read()
        trace = os.path.join(self.folder, "trace.log")
        if os.path.exists(trace):
            with open(trace, errors="replace") as log:
                text += "\ntrace:\n" + log.read()[-2000:]
        return text

    def check_frames(self, size, channels):
        pattern = os.path.join(ARGS.patterns, "pattern_%dx%d" % size)
        swaymsg("output", "HEADLESS-1", "resolution", "%dx%d" % size,
                "bg", pattern + ".png", "fill")
        expected = self.oracle_frame(channels, size, pattern)
        self.assertEqual(len(expected), channels + 1)
        self.start_halovane(channels)

        # Frames read before the output showed the picture may come first; from the first
        # frame that matches, every frame must match.
        def matching():
            frames = split_frames(self.pty.data(), channels + 1)
            first = next((i for i, f in enumerate(frames) if f == expected), None)
            return first is not None and len(frames) - first >= 5 and (first, frames)
        found = wait_for(matching, STEP_TIMEOUT)
        if not found:
            frames = split_frames(self.pty.data(), channels + 1)
            self.fail("no frame equals the core's %s; last frames: %s\n%s" % (
                expected.hex(), [f.hex() for f in frames[-3:]], self.program_output()))
        first, frames = found
        self.assertEqual([f.hex() for f in frames[first:]],
                         [expected.hex()] * len(frames[first:]))
        self.assertIsNone(self.process.poll(), self.program_output())

class Frames(HalovaneCase):
    def test_full_hd_output_with_every_zone(self):
        self.check_frames((1920, 1080), 42)

    def test_smaller_output_with_a_frame_that_cuts_a_zone(self):
        # 33 bytes: 11 zones sampled, the last one sent without its blue byte.
        self.check_frames((1280, 720), 32)


class ComingAndGoing(HalovaneCase):
    """The compositor of a nested sway (outputs WL-1 at 0,0 and WL-2) that stops, ends or loses
    the output halovane reads."""

    CHANNELS = 42

    def setUp(self):
        super().setUp()
        self.nested = NestedSway(2)

    def tearDown(self):
        self.nested.process.send_signal(signal.SIGCONT)
        self.nested.close()
        super().tearDown()

    def frame_count(self):
        return len(split_frames(self.pty.data(), self.CHANNELS + 1))

    def start(self):
        self.start_halovane(self.CHANNELS, self.nested.wayland_display)
        self.assertTrue(wait_for(lambda: self.frame_count() >= 5, STEP_TIMEOUT),
                        self.program_output())

    def trace_text(self):
        trace = os.path.join(self.folder, "trace.log")
        if not os.path.exists(trace):
            return ""
        with open(trace, errors="replace") as log:
            return log.read()

    def test_an_unplugged_output_stops_the_frames_after_one_box(self):
        self.start()
        self.nested.unplug("WL-1")
        box = 'text="The monitor WL-1 was disconnected."'
        self.assertTrue(wait_for(lambda: box in self.trace_text(), STEP_TIMEOUT),
                        self.program_output())
        count = self.frame_count()
        time.sleep(0.5)
        self.assertEqual(self.frame_count(), count)
        self.assertEqual(self.trace_text().count(box), 1)
        self.assertIsNone(self.process.poll(), self.program_output())

    def test_a_stopped_compositor_holds_no_tick(self):
        self.start()
        self.nested.process.send_signal(signal.SIGSTOP)
        count = self.frame_count()
        time.sleep(2)
        # A frame every 20 ms goes on while the compositor sleeps (about 100 in these 2 s);
        # ticks that waited 250 ms for it would send at most 8. The bound leaves room for a
        # loaded machine.
        self.assertGreater(self.frame_count() - count, 15, self.program_output())
        self.nested.process.send_signal(signal.SIGCONT)
        count = self.frame_count()
        self.assertTrue(wait_for(lambda: self.frame_count() >= count + 5, STEP_TIMEOUT))
        self.assertIsNone(self.process.poll(), self.program_output())

    def test_a_killed_compositor_ends_the_program_cleanly(self):
        self.start()
        with open(os.path.join(self.folder, "output.txt"), "rb") as out:
            before = out.read().count(b"\n")
        self.nested.process.send_signal(signal.SIGKILL)
        self.assertIsNotNone(wait_for(lambda: self.process.poll() is not None, STEP_TIMEOUT),
                             self.program_output())
        # Ended by itself with a failure status, not by a signal, with one line said.
        self.assertGreater(self.process.returncode, 0, self.program_output())
        with open(os.path.join(self.folder, "output.txt"), "rb") as out:
            lines = out.read().splitlines()[before:]
        self.assertEqual(len(lines), 1, lines)
        self.assertIn(b"Wayland compositor", lines[0])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--halovane", required=True)
    parser.add_argument("--resources", required=True)
    parser.add_argument("--sample-config", required=True)
    parser.add_argument("--oracle", required=True)
    parser.add_argument("--patterns", required=True)
    ARGS, rest = parser.parse_known_args()
    if not os.environ.get("WAYLAND_DISPLAY") or not os.environ.get("SWAYSOCK"):
        print("not inside a sway session: run through tests/e2e_wayland/sway-session",
              file=sys.stderr)
        return 2
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
