#!/usr/bin/env python3
"""frame_oracle with 3-byte and 4-byte pixels: the same painted screen gives the same frame with
either capture format and from a raw screen file of either format, whatever the unused byte of a
4-byte pixel holds; bad formats and screen files are refused."""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import e2e_scene as scene  # noqa: E402

ARGS = None
WIDTH, HEIGHT = 1920, 1080
# The scene and a patch that reaches past the bottom right corner.
PATCHES = scene.PATCHES + ["1913,1070,50,50,0A0B0C"]
ADJUSTED = dict(scene.ADJUSTED, TimerFrame=40)
NEUTRAL = {"Threshold": 0, "TimerFrame": 40, "Brightness": 0, "Saturation": 0,
           "Hue_Red": 128, "Hue_Green": 128, "Hue_Blue": 128}


def config_text(general):
    """The sample's zone layout, all 14 zones sent, with the given general values."""
    return scene.config_text(ARGS.sample_config, 42, general, line_end="\r\n")


def painted_bgr(patches):
    """The screen the oracle paints, as rows of blue, green, red bytes, top row first."""
    image = bytearray(WIDTH * HEIGHT * 3)
    for patch in patches:
        x, y, w, h, rgb = patch.split(",")
        x, y, w, h, rgb = int(x), int(y), int(w), int(h), int(rgb, 16)
        x0, x1 = max(x, 0), min(x + w, WIDTH)
        if x1 <= x0:
            continue
        run = bytes([rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF]) * (x1 - x0)
        for row in range(max(y, 0), min(y + h, HEIGHT)):
            start = (row * WIDTH + x0) * 3
            image[start:start + len(run)] = run
    return image


def as_bgrx(bgr, unused):
    """The same picture in 4-byte pixels; `unused` gives the fourth bytes (len = pixels)."""
    quads = bytearray(len(bgr) // 3 * 4)
    quads[3::4] = unused
    for channel in range(3):
        quads[channel::4] = bgr[channel::3]
    return quads


class FrameOracleFormats(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="frame-oracle-")
        self.addCleanup(self.folder.cleanup)

    def write(self, name, data):
        path = os.path.join(self.folder.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def run_oracle(self, *args):
        result = subprocess.run([ARGS.oracle, *args], cwd=self.folder.name,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        return result.returncode, result.stdout.decode("latin-1"), result.stderr.decode("latin-1")

    def frame(self, *args):
        code, out, err = self.run_oracle(*args)
        self.assertEqual(code, 0, out + err)
        match = re.fullmatch(r"frame ([0-9A-F]*)\n", out)
        self.assertIsNotNone(match, out)
        self.assertEqual(len(match.group(1)), 86)
        return match.group(1)

    def test_solid_screen_gives_its_colour_in_every_slot_in_either_format(self):
        self.write("config.txt", config_text(NEUTRAL).encode())
        expected = "FF" + "C08040" * 14
        whole = "0,0,%d,%d,C08040" % (WIDTH, HEIGHT)
        self.assertEqual(self.frame(str(WIDTH), str(HEIGHT), whole), expected)
        self.assertEqual(self.frame("--pixels", "bgrx32", str(WIDTH), str(HEIGHT), whole),
                         expected)

    def test_painted_screen_gives_one_frame_in_every_format(self):
        for general in (NEUTRAL, ADJUSTED):
            self.write("config.txt", config_text(general).encode())
            size = [str(WIDTH), str(HEIGHT)]
            expected = self.frame(*size, *PATCHES)
            self.assertEqual(self.frame("--pixels", "bgr24", *size, *PATCHES), expected)
            self.assertEqual(self.frame("--pixels", "bgrx32", *size, *PATCHES), expected)

    def test_raw_screen_files_of_either_format_give_the_painted_frame(self):
        self.write("config.txt", config_text(ADJUSTED).encode())
        size = [str(WIDTH), str(HEIGHT)]
        expected = self.frame(*size, *PATCHES)
        bgr = painted_bgr(PATCHES)
        pixels = WIDTH * HEIGHT
        screens = {
            "bgr24": bgr,
            "bgrx32, unused 0": as_bgrx(bgr, bytes(pixels)),
            "bgrx32, unused 0xFF": as_bgrx(bgr, b"\xff" * pixels),
            "bgrx32, unused junk": as_bgrx(bgr, os.urandom(pixels)),
        }
        for name, image in screens.items():
            with self.subTest(name):
                path = self.write("screen.raw", image)
                self.assertEqual(self.frame("--screen", path, *size), expected)
                named = "bgrx32" if name.startswith("bgrx32") else "bgr24"
                self.assertEqual(self.frame("--pixels", named, "--screen", path, *size), expected)
        # A black screen file with the patches painted over it on the command line.
        path = self.write("black.raw", bytes(pixels * 4))
        self.assertEqual(self.frame("--screen", path, *size, *PATCHES), expected)

    def test_bad_formats_and_screen_files_are_refused(self):
        self.write("config.txt", config_text(NEUTRAL).encode())
        size = ["4", "2"]
        right = self.write("right.raw", bytes(4 * 2 * 4))
        short = self.write("short.raw", bytes(4 * 2 * 4 - 1))
        cases = [
            (["--pixels", "bgr16", *size], "unknown pixel format: bgr16"),
            (["--pixels"], "--pixels needs a value"),
            (["--colour", "x", *size], "unknown option: --colour"),
            (["--screen", short, *size], "holds 31 bytes, not 4 x 2 pixels of 3 or 4 bytes"),
            (["--pixels", "bgr24", "--screen", right, *size],
             "holds 32 bytes, not 4 x 2 pixels of 3 bytes"),
            (["--screen", os.path.join(self.folder.name, "missing.raw"), *size],
             "cannot read the screen file"),
            (["--pixels", "bgrx32", "4"], "usage: frame_oracle"),
        ]
        for args, message in cases:
            with self.subTest(" ".join(args)):
                code, out, err = self.run_oracle(*args)
                self.assertEqual(code, 2, out + err)
                self.assertIn(message, err)
                self.assertEqual(out, "")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--oracle", required=True)
    parser.add_argument("--sample-config", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.oracle = os.path.abspath(ARGS.oracle)
    ARGS.sample_config = os.path.abspath(ARGS.sample_config)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
