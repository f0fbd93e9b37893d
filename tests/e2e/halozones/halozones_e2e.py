#!/usr/bin/env python3
"""Halozones end to end: the real zone editor under wine on the virtual display, driven with
xdotool as a user would (drag, corner resize, arrow keys, Ctrl+S, the LED test), the saved
config.txt read back, Halovane.exe started on it, and the stand-in driver's log of the frames."""

import argparse
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "support"))
from wine_session import WineSession, wait_for  # noqa: E402
import e2e_scene as scene  # noqa: E402

ARGS = None
TITLE = "http://halovane.example.org/"
BOX = ["--class", "#32770", "--child-class", "Button"]
STARTUP_TIMEOUT = 90
STEP_TIMEOUT = 30
YES, NO, CANCEL = 6, 7, 2  # the question boxes' buttons (their control ids)

SCREEN = (1920, 1080)


def display():
    """The virtual display wine-run would use (started when none runs)."""
    if os.environ.get("DISPLAY"):
        return os.environ["DISPLAY"]
    scripts = os.path.dirname(os.path.abspath(ARGS.wine_run))
    return subprocess.run(["bash", "-c", 'source "$0/xvfb-display"; echo "$DISPLAY"', scripts],
                          stdout=subprocess.PIPE, check=True, text=True).stdout.strip()


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, env=dict(os.environ, DISPLAY=display()),
                   timeout=STEP_TIMEOUT)


def drag(start, end, steps=6):
    """A left-button drag from start to end in small moves, as a hand makes it."""
    xdotool("mousemove", str(start[0]), str(start[1]))
    time.sleep(0.3)
    xdotool("mousedown", "1")
    for i in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * i // steps
        y = start[1] + (end[1] - start[1]) * i // steps
        time.sleep(0.15)
        xdotool("mousemove", str(x), str(y))
    time.sleep(0.3)
    xdotool("mouseup", "1")
    time.sleep(0.5)


def keys(*names):
    for name in names:
        xdotool("key", name)
        time.sleep(0.3)


def values(text):
    """The first value of every "Key = value;" line (as Halovane takes the first)."""
    found = {}
    for line in text.splitlines():
        match = re.match(r"^(\w+)\s*=\s*([^;]*);", line)
        if match and match.group(1) not in found:
            found[match.group(1)] = int(match.group(2).strip())
    return found


class HalozonesSession(WineSession):
    def __init__(self):
        super().__init__(ARGS.wine_run, ARGS.winmsg, "halozones-e2e-")
        self.copy(ARGS.halozones, "Halozones.exe")
        self.copy(ARGS.driver, "ftd2xx.dll")
        # The editor names config.txt by its full Windows name.
        self.config_path = "Z:" + self.folder.replace("/", "\\") + "\\config.txt"

    def start_editor(self, **extra_env):
        self.start("Halozones.exe", extra_env=extra_env)
        return self.wait_trace("zones editor shown", STARTUP_TIMEOUT) and self.focus_editor()

    @staticmethod
    def focus_editor():
        """Gives the editor's X window the keyboard (there is no window manager to do it)."""
        time.sleep(0.5)
        found = subprocess.run(["xdotool", "search", "--name", "^Halozones$"],
                               stdout=subprocess.PIPE, text=True,
                               env=dict(os.environ, DISPLAY=display()))
        windows = found.stdout.split()
        if windows:
            xdotool("windowfocus", "--sync", windows[-1])
        return bool(windows)

    def wait_trace(self, line, timeout=STEP_TIMEOUT):
        return wait_for(lambda: line in self.trace(), timeout)

    def wait_saved(self, timeout=STEP_TIMEOUT):
        """Whether the editor said it saved config.txt (the count of values changed varies)."""
        return wait_for(lambda: any(
            line.startswith("zones message Saved %s (" % self.config_path) and line.endswith(
                "). Halovane reads config.txt when it starts: start it again to use the new "
                "zones.") for line in self.trace()), timeout)

    def answer(self, button):
        """Presses a button of the editor's question box."""
        return self.winmsg("--class", "#32770", "--title", "Halozones", "--child-id",
                           str(button), "send", "BM_CLICK")[0] == 0

    def read(self, name):
        with open(os.path.join(self.folder, name), "rb") as source:
            return source.read()

    def paint_screen(self):
        ready = os.path.join(self.folder, "painted")
        painter = self.start_helper(ARGS.painter, "painted", *scene.PATCHES)
        if not wait_for(lambda: os.path.exists(ready), STARTUP_TIMEOUT):
            raise AssertionError("the screen painter did not start")
        return painter

    def stop_helper(self, helper):
        self._kill(helper)
        self.helpers.remove(helper)

    def oracle_frame(self):
        """The core's frame for the painted scene with the run's config.txt, as hex digits."""
        return scene.oracle_hex([ARGS.wine_run, ARGS.oracle], self.folder, SCREEN,
                                scene.PATCHES, env=self.env)


class HalozonesEndToEnd(unittest.TestCase):
    def setUp(self):
        self.session = HalozonesSession()
        with open(ARGS.sample_config, "rb") as sample:
            self.sample = sample.read()
        self.session.write("config.txt", self.sample)

    def tearDown(self):
        self.session.close()

    def test_edits_are_saved_and_halovane_sends_the_new_layout(self):
        s = self.session
        self.assertTrue(s.start_editor(), s.trace())
        # Right (slot 1: 90, 75, 10, 25 %) dragged by its body 5 % left and 10 % up.
        drag((1824, 945), (1728, 837))
        # Top (slot 3: 10, 0, 27, 15 %) selected, then resized from its bottom-right corner
        # 10 % narrower and 5 % lower; then moved 2 % right and 1 % down with the arrows and
        # made 1 % wider with Shift+Right; the last two steps undone and the first of them redone.
        drag((400, 80), (400, 80), steps=1)
        drag((709, 161), (517, 215))
        keys("Right", "Right", "Down", "shift+Right", "ctrl+z", "ctrl+z", "ctrl+y", "ctrl+s")
        self.assertTrue(s.wait_saved(), s.trace())

        saved = s.read("config.txt")
        self.assertEqual(s.read("config.txt.bak"), self.sample)
        expected = dict(values(self.sample.decode("latin-1")))
        expected.update({"Right_X": 85, "Right_Y": 65, "Top_X": 12, "Top_Y": 1, "Top_W": 17,
                         "Top_H": 20})
        self.assertEqual(values(saved.decode("latin-1")), expected)
        # Every line but the six changed ones is byte for byte the sample's.
        changed = [(a, b) for a, b in zip(self.sample.split(b"\n"), saved.split(b"\n")) if a != b]
        self.assertEqual(len(changed), 6, changed)
        self.assertEqual(len(saved.split(b"\n")), len(self.sample.split(b"\n")))

        # Saved, so Ctrl+Q quits without asking (Esc only drops the selection, as on Linux).
        keys("Escape", "ctrl+q")
        self.assertTrue(s.wait_exit(STEP_TIMEOUT), "the editor did not end")

        # Halovane on the new file sends what the oracle works out for the new layout.
        expected_frame = s.oracle_frame()
        s.copy(ARGS.halovane, "Halovane.exe")
        s.copy(ARGS.resources, "resource")
        s.start("Halovane.exe")
        self.assertTrue(s.wait_trace("tray add ok", STARTUP_TIMEOUT), s.trace())
        s.paint_screen()
        painted = len(wait_for(lambda: s.frames(), STARTUP_TIMEOUT) or [])
        frames = wait_for(lambda: len(s.frames()) >= painted + 3 and s.frames(), STARTUP_TIMEOUT)
        self.assertTrue(frames, s.trace())
        self.assertEqual(frames[-1], expected_frame)

    def test_typed_values_in_the_fields(self):
        s = self.session
        self.assertTrue(s.start_editor(), s.trace())
        keys("Tab")  # Right (slot 1: 90, 75, 10, 25 %)
        # The X and W fields of the panel in the middle of the screen (820 x 175 pixels).
        for field, typed in (((616, 498), "50"), ((836, 498), "60")):
            drag(field, field, steps=1)
            keys("End", "BackSpace", "BackSpace", "BackSpace")
            xdotool("type", "--delay", "100", typed)
            keys("Return")
        keys("ctrl+s")
        self.assertTrue(s.wait_saved(), s.trace())
        expected = dict(values(self.sample.decode("latin-1")))
        # A width past the screen's right edge is cut to reach it.
        expected.update({"Right_X": 50, "Right_W": 50})
        self.assertEqual(values(s.read("config.txt").decode("latin-1")), expected)

    def test_zones_beyond_channels_are_dimmed(self):
        s = self.session
        # Channels 3 sends Right (slot 1) alone; the screen is black, so a sent zone shows the
        # black picture and its black colour, a zone not sent is grey.
        s.write("config.txt", self.sample.replace(b"Channels = 42;", b"Channels = 3;"))
        self.assertTrue(s.start_editor(), s.trace())
        time.sleep(1)
        shot = os.path.join(s.folder, "shot.png")
        subprocess.run(["import", "-window", "root", shot], check=True,
                       env=dict(os.environ, DISPLAY=display()))

        def pixel(x, y):
            out = subprocess.run(["convert", shot, "-format", "%%[pixel:p{%d,%d}]" % (x, y),
                                  "info:"], stdout=subprocess.PIPE, text=True, check=True)
            return out.stdout.strip()

        self.assertEqual(pixel(1824, 1000), "srgb(0,0,0)")  # Right, sent
        self.assertEqual(pixel(96, 300), "srgb(100,100,100)")  # Left1, not sent
        self.assertEqual(pixel(1824, 300), "srgb(100,100,100)")  # Right2, not sent

    def test_the_layout_menu_makes_a_common_layout(self):
        s = self.session
        self.assertTrue(s.start_editor(), s.trace())
        # Menu, Layout, its first entry: 4 right, 4 left, 3 top, 3 bottom, 10 % deep, no gap.
        xdotool("mousemove", "960", "300")
        xdotool("click", "3")
        time.sleep(1)
        keys("l", "Return", "ctrl+s")
        self.assertTrue(s.wait_saved(), s.trace())
        expected = dict(values(self.sample.decode("latin-1")))
        # Right from the bottom up, left from the top down, 25 % each; top from the left and
        # bottom from the right share the 80 % between them as 27, 26, 27.
        for i, stem in enumerate(["Right", "Right1", "Right2", "Right3"]):
            expected.update({stem + "_X": 90, stem + "_Y": 75 - 25 * i, stem + "_W": 10,
                             stem + "_H": 25})
        for i, stem in enumerate(["Left", "Left1", "Left2", "Left3"]):
            expected.update({stem + "_X": 0, stem + "_Y": 25 * i, stem + "_W": 10,
                             stem + "_H": 25})
        for stems, y in ((["Top", "Top1", "Top2"], 0), (["Bottom2", "Bottom1", "Bottom"], 90)):
            for stem, (x, w) in zip(stems, [(10, 27), (37, 26), (63, 27)]):
                expected.update({stem + "_X": x, stem + "_Y": y, stem + "_W": w, stem + "_H": 10})
        self.assertEqual(values(s.read("config.txt").decode("latin-1")), expected)

    def test_led_test_lights_the_selected_zone_and_shows_the_live_colours(self):
        s = self.session
        painter = s.paint_screen()
        self.assertTrue(s.start_editor(), s.trace())
        s.stop_helper(painter)  # the editor's picture keeps the painting
        self.assertTrue(s.focus_editor())
        self.assertEqual(s.driver_calls(), [])  # the device is not opened before the test

        # Left2 (slot 10: 0, 50, 10, 25 %) clicked, then lit with Ctrl+T.
        drag((96, 675), (96, 675), steps=1)
        keys("ctrl+t")
        lit = "FF" + "000000" * 9 + "FFFFFF" + "000000" * 4
        self.assertTrue(wait_for(lambda: lit in s.frames(), STEP_TIMEOUT),
                        (s.frames()[-2:], s.trace()))
        names = [name for name, _ in s.driver_calls()]
        self.assertEqual(names[:2], ["FT_ListDevices", "FT_Open"])
        # Tab lights the next zone in frame order instead.
        keys("Tab")
        next_lit = "FF" + "000000" * 10 + "FFFFFF" + "000000" * 3
        self.assertTrue(wait_for(lambda: s.frames()[-1] == next_lit, STEP_TIMEOUT),
                        s.frames()[-2:])

        # The live colours are the colours Halovane would send for the painted screen.
        # Chosen from the menu the right mouse button opens: LEDs, Show live colours.
        expected = s.oracle_frame()
        xdotool("mousemove", "960", "300")
        xdotool("click", "3")
        time.sleep(1)
        keys("d", "c")
        self.assertTrue(wait_for(lambda: s.frames()[-1] == expected, STEP_TIMEOUT),
                        (s.frames()[-1], expected, s.trace()))
        if ARGS.screenshot:
            xdotool("mousemove", "1900", "1060")
            time.sleep(1)
            subprocess.run(["import", "-window", "root", ARGS.screenshot], check=True,
                           env=dict(os.environ, DISPLAY=display()))

        # Closing the editor closes the device; nothing is written after it.
        keys("ctrl+q")
        self.assertTrue(s.wait_exit(STEP_TIMEOUT), "the editor did not end")
        names = [name for name, _ in s.driver_calls()]
        self.assertEqual(names[-1], "FT_Close")
        self.assertEqual(names.count("FT_Open"), 1)

    def test_busy_device_is_one_line_and_no_box(self):
        s = self.session
        self.assertTrue(s.start_editor(HALO_STANDIN_STATUS_FT_OPEN="3"), s.trace())
        keys("Tab", "ctrl+t")
        self.assertTrue(s.wait_trace("zones leds failed FT_Open - Device Not Opened..."),
                        s.trace())
        keys("ctrl+t")
        self.assertTrue(wait_for(lambda: s.trace().count(
            "zones leds failed FT_Open - Device Not Opened...") == 2, STEP_TIMEOUT), s.trace())
        self.assertFalse([line for line in s.trace() if line.startswith("box caption=")])
        self.assertNotIn("FT_Write", [name for name, _ in s.driver_calls()])

    def test_quitting_and_saving_over_a_changed_file_ask_first(self):
        s = self.session
        self.assertTrue(s.start_editor(), s.trace())
        keys("Tab", "Left")  # Right (slot 1) 1 % left: 89
        # Meanwhile another program changes the file.
        changed = self.sample.replace(b"Channels = 42;", b"Channels = 30;")
        self.assertNotEqual(changed, self.sample)
        s.write("config.txt", changed)
        keys("ctrl+s")
        overwrite = ('box caption="Halozones" text="%s has been changed by another program '
                     'since the editor read it. Save over it anyway? Its other changes are then '
                     'lost; the changed file is kept as %s.bak."' % (s.config_path, s.config_path))
        self.assertTrue(s.wait_trace(overwrite), s.trace())
        self.assertTrue(s.answer(NO))
        self.assertTrue(s.wait_trace("zones message Not saved: %s was changed by another "
                                     "program." % s.config_path), s.trace())
        self.assertEqual(s.read("config.txt"), changed)

        # Quitting with unsaved changes asks: Cancel stays; Yes saves (asking again about the
        # changed file) and quits.
        quit_question = ('box caption="Halozones" text="The zones have changes that are not '
                         'saved. Save them to %s?"' % s.config_path)
        keys("Escape")  # drops the selection, never quits
        self.assertNotIn(quit_question, s.trace())
        keys("ctrl+q")
        self.assertTrue(s.wait_trace(quit_question), s.trace())
        self.assertTrue(s.answer(CANCEL))
        self.assertTrue(s.wait_trace("box closed"))
        self.assertTrue(s.running())
        keys("ctrl+q")
        self.assertTrue(wait_for(lambda: s.trace().count(quit_question) == 2, STEP_TIMEOUT))
        self.assertTrue(s.answer(YES))
        self.assertTrue(wait_for(lambda: s.trace().count(overwrite) == 2, STEP_TIMEOUT))
        self.assertTrue(s.answer(YES))
        self.assertTrue(s.wait_exit(STEP_TIMEOUT), "the editor did not end")
        # The file as the editor read it with the new zone replaces the changed one, which is
        # kept as the backup.
        self.assertEqual(s.read("config.txt.bak"), changed)
        expected = values(self.sample.decode("latin-1"))
        expected["Right_X"] = 89
        self.assertEqual(values(s.read("config.txt").decode("latin-1")), expected)

    def test_a_read_only_file_is_not_replaced(self):
        s = self.session
        path = os.path.join(s.folder, "config.txt")
        os.chmod(path, 0o444)
        self.assertTrue(s.start_editor(), s.trace())
        keys("Tab", "Right", "ctrl+s")
        failure = ("Not saved: %s could not be replaced (Access denied). Save as writes the "
                   "zones to another file." % s.config_path)
        self.assertTrue(s.wait_trace("zones message " + failure), s.trace())
        # A failed save also shows its box, as on Linux.
        self.assertTrue(s.wait_trace('box caption="Halozones" text="%s"' % failure), s.trace())
        self.assertEqual(s.read("config.txt"), self.sample)
        self.assertFalse(os.path.exists(path + ".bak"))

    def test_a_file_halovane_refuses_gets_its_box(self):
        for name, text, caption, box in [
                ("config.txt", b"Channels = 4 2;\r\n", TITLE,
                 "'4 2' is not a valid integer value."),  # then: The key Channels on line 1 ...
                ("elsewhere.txt", b"", "Zone editor",
                 "Cannot read %s: File not found. The zones shown are the defaults; Save as "
                 "writes them to another file.")]:
            with self.subTest(box=box):
                s = self.session
                s.remove("config.txt")
                s.write(name, text)
                s.start("Halozones.exe")
                if "%s" in box:
                    box = box % s.config_path
                # The box's first line (the refused file's box goes on with the key and line).
                line = 'box caption="%s" text="%s' % (caption, box)
                self.assertTrue(wait_for(lambda: any(l.startswith(line) for l in s.trace()),
                                         STARTUP_TIMEOUT), s.trace())
                self.assertEqual(s.winmsg(*BOX, "--title", caption, "send", "BM_CLICK")[0], 0)
                self.assertTrue(s.wait_trace("zones editor shown"), s.trace())
                self.assertTrue(s.focus_editor())
                # Ctrl+S writes nothing over a file that was not read or is refused.
                keys("Right", "ctrl+s")
                self.assertTrue(wait_for(lambda: any(
                    l.startswith("zones message Not saved") for l in s.trace()), STEP_TIMEOUT))
                self.assertFalse(os.path.exists(os.path.join(s.folder, "config.txt.bak")))
                s.close()
                self.session = HalozonesSession()


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("wine-run", "winmsg", "halozones", "halovane", "driver", "resources",
                 "sample-config", "painter", "oracle"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--screenshot", help="saves the display here during the LED test")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
