"""scripts/run end to end, as on a machine without a display: the script starts a virtual X
display of its own with a test picture, Halovane on a virtual controller, and the LED preview,
which ends after a number of frames and prints the last one. The printed colours are checked
against the frame Halovane's core computes for the same picture (frame_oracle), and the moving
picture must give changing colours in whole frames.

    run_script_e2e.py --script scripts/run --build BUILD_DIR --oracle FRAME_ORACLE
                      --sample-config assets/config.txt [unittest arguments]

HALO_RUN_DISPLAY, when set, is passed on: the virtual display's number.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest

ARGS = None
RUN_TIMEOUT = 120
SCREEN = (1920, 1080)

# Halovane's window sits at 199,123 (225 x 462) and the preview's in the middle of the screen:
# the top zones are made 10 % high here (0 to 107 pixels), so that no zone reaches either window
# and the capture reads the painted picture alone.
TOP_HEIGHT = {"Top_H": 10, "Top1_H": 10, "Top2_H": 10}

PICTURE = [
    "0,0,1920,1080,203040",
    "0,0,960,1080,C08040",
    "960,0,960,540,2050E0",
    "0,700,1920,380,30D070",
    "100,0,60,1080,FFFFFF",
    "1700,100,220,300,FF0000",
    "800,900,400,180,101010",
    "1000,0,100,60,0A0A0A",
    "1760,600,160,200,00FFFF",
    "0,300,100,100,FFFF00",
]

ZONE_LINE = re.compile(r"^zone +(\d+) +(\w+) +\( *(\d+), *(\d+)\) +#([0-9A-F]{6}) +(\d+) +(\d+) +(\d+)$")
PLAIN_LINE = re.compile(r"^frames (\d+) +[0-9.]+/s((?: [0-9A-F]{6}){14})$")
SUMMARY = re.compile(r"^frames (\d+), dropped bytes (\d+), out of step (\d+) times, "
                     r"pending bytes (\d+)$")


def test_config(folder):
    """The sample settings with the top zones 10 % high."""
    with open(ARGS.sample_config, encoding="latin-1") as sample:
        lines = sample.read().splitlines()
    out = []
    for line in lines:
        key = line.split("=", 1)[0].strip()
        out.append("%s = %d;" % (key, TOP_HEIGHT[key]) if key in TOP_HEIGHT else line)
    path = os.path.join(folder, "config.txt")
    with open(path, "w", encoding="latin-1") as config:
        config.write("\n".join(out) + "\n")
    return path


def run_script(*options):
    """Runs scripts/run without a display; returns (exit status, output)."""
    env = dict(os.environ, HALO_BUILD_DIR=ARGS.build)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DBUS_SESSION_BUS_ADDRESS",
                 "DBUS_SYSTEM_BUS_ADDRESS", "SESSION_MANAGER"):
        env.pop(name, None)
    with tempfile.TemporaryDirectory(prefix="run-e2e-bus-") as folder:
        # No bus of the machine's: a path that is not there keeps libdbus from starting one.
        env["DBUS_SYSTEM_BUS_ADDRESS"] = env["DBUS_SESSION_BUS_ADDRESS"] = \
            "unix:path=" + os.path.join(folder, "no-bus")
        result = subprocess.run(["bash", ARGS.script, *options], env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=RUN_TIMEOUT)
    return result.returncode, result.stdout.decode("utf-8", "replace")


def zone_lines(output):
    """The final block's zone lines, as {slot: (stem, x, y, (r, g, b))}."""
    zones = {}
    for line in output.splitlines():
        match = ZONE_LINE.match(line)
        if match:
            slot, stem, x, y, hexcode, r, g, b = match.groups()
            colour = tuple(int(v) for v in (r, g, b))
            assert bytes(colour).hex().upper() == hexcode, line
            zones[int(slot)] = (stem, int(x), int(y), colour)
    return zones


def summary(output):
    for line in output.splitlines():
        match = SUMMARY.match(line)
        if match:
            return tuple(int(v) for v in match.groups())
    return None


class RunScript(unittest.TestCase):
    def check_clean_end(self, status, output, frames):
        self.assertEqual(status, 0, output)
        self.assertIn("No display set", output)
        self.assertIn("stopped after %d frames" % frames, output)
        # Whole frames only: nothing dropped, never out of step, nothing left over.
        self.assertEqual(summary(output), (frames, 0, 0, 0), output)

    def test_still_picture_gives_the_cores_frame(self):
        # The FTDI controller as always, then every other kind with a strip of 120 LEDs: the
        # preview shows each zone by its first LED.
        for controller in ("ftdi", "ddp", "wled", "adalight", "awa"):
            with self.subTest(controller=controller):
                self.check_still_picture(controller)

    def check_still_picture(self, controller):
        with tempfile.TemporaryDirectory(prefix="run-e2e-") as folder:
            config = test_config(folder)
            oracle = subprocess.run(
                [ARGS.oracle, "--pixels", "bgrx32", str(SCREEN[0]), str(SCREEN[1]), *PICTURE],
                cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
            found = re.search(r"frame ([0-9A-F]+)", oracle.stdout.decode("latin-1"))
            self.assertTrue(oracle.returncode == 0 and found, oracle.stdout)
            expected = bytes.fromhex(found.group(1))
            self.assertEqual(len(expected), 43)
            options = ()
            if controller != "ftdi":
                with open(config, "a", encoding="latin-1") as out:
                    out.write("LedCount = 120;\n")
                options = ("--controller", controller)
            # The picture is on the screen before Halovane starts, so every frame shows it.
            status, output = run_script("--frames", "30", "--config", config,
                                        "--picture", " ".join(PICTURE), *options)
        self.check_clean_end(status, output, 30)
        zones = zone_lines(output)
        self.assertEqual(sorted(zones), list(range(1, 15)), output)
        shown = b"\xff" + b"".join(bytes(zones[slot][3]) for slot in range(1, 15))
        self.assertEqual(shown.hex(), expected.hex(), output)
        # The zones in frame order, at Halovane's pixel positions on the 1920 x 1080 screen.
        self.assertEqual(zones[1][:3], ("Right", 1727, 810))
        self.assertEqual(zones[14][:3], ("Left3", 0, 810))
        self.assertGreater(len({colour for _, _, _, colour in zones.values()}), 5, output)

    def test_moving_picture_changes_the_colours(self):
        # About three seconds of frames: a line a second while they come (the output is not a
        # terminal), then the last frame.
        status, output = run_script("--frames", "120")
        self.check_clean_end(status, output, 120)
        self.assertIn("moving test picture", output)
        seconds = [match.group(2).split() for match in map(PLAIN_LINE.match, output.splitlines())
                   if match]
        self.assertGreaterEqual(len(seconds), 2, output)
        self.assertNotEqual(seconds[0], seconds[-1], output)
        # Strong hues from all round the wheel (Halovane's own window dims the first top zone a
        # little).
        zones = zone_lines(output)
        self.assertEqual(len(zones), 14, output)
        colours = [colour for _, _, _, colour in zones.values()]
        self.assertTrue(all(max(c) >= 192 and min(c) <= 64 for c in colours), colours)
        self.assertGreater(len(set(colours)), 7, colours)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("script", "build", "oracle", "sample-config"):
        parser.add_argument("--" + name, required=True)
    ARGS, rest = parser.parse_known_args()
    for name, value in vars(ARGS).items():
        setattr(ARGS, name, os.path.abspath(value))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
