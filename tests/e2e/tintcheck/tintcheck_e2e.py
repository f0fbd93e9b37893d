#!/usr/bin/env python3
"""Tintcheck end to end: the real Tintcheck.exe under wine with the stand-in driver library,
its sliders moved from outside."""

import argparse
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from wine_session import WineSession, wait_for  # noqa: E402

ARGS = None
WINDOW = ["--class", "TintcheckMainWindow"]
BOX = ["--class", "#32770", "--child-class", "Button"]
RED, GREEN, BLUE = "201", "202", "203"
STARTUP_TIMEOUT = 90
STEP_TIMEOUT = 30
CYCLE = ["FT_Open", "FT_SetBaudRate", "FT_SetDataCharacteristics", "FT_SetFlowControl",
         "FT_SetTimeouts", "FT_ClrRts", "FT_ClrDtr", "FT_Write", "FT_Close"]


class TintcheckSession(WineSession):
    def __init__(self):
        super().__init__(ARGS.wine_run, ARGS.winmsg, "tintcheck-e2e-")
        self.copy(ARGS.tintcheck, "Tintcheck.exe")
        self.copy(ARGS.driver, "ftd2xx.dll")

    def move(self, bar, position):
        code, output = self.winmsg(*WINDOW, "--child-id", bar, "trackbar", str(position))
        assert code == 0, output


class TintcheckEndToEnd(unittest.TestCase):
    def setUp(self):
        self.session = TintcheckSession()

    def tearDown(self):
        self.session.close()

    def test_cycles_send_the_chosen_colour(self):
        s = self.session
        s.start("Tintcheck.exe")
        self.assertTrue(wait_for(lambda: len(s.frames()) >= 3, STARTUP_TIMEOUT), s.trace())
        self.assertEqual(s.frames()[0], "FF" + "00" * 9)

        # Every cycle: one open, the six setup calls, one write of 10 bytes, one close.
        calls = s.driver_calls()
        names = [name for name, _ in calls]
        self.assertEqual(names[:3 * len(CYCLE)], CYCLE * 3)
        flow = calls[3][1]
        self.assertEqual((flow["xon"], flow["xoff"]), ("17", "19"))
        self.assertEqual(calls[2][1]["wordLength"], "8")
        self.assertEqual(calls[7][1]["count"], "10")

        # Green and blue go out with the next tick, red at once.
        s.move(GREEN, 128)
        s.move(BLUE, 0)
        s.move(RED, 255)
        orange = "FF" + "FF8000" * 3
        self.assertTrue(wait_for(lambda: orange in s.frames(), STEP_TIMEOUT), s.frames()[-3:])
        self.assertIn("swatch 0080FF", s.trace())

        # The window's close box ends the program between cycles.
        s.winmsg(*WINDOW, "post", "WM_CLOSE")
        self.assertTrue(s.wait_exit(STEP_TIMEOUT))
        names = [name for name, _ in s.driver_calls()]
        self.assertEqual(names[-1], "FT_Close")

    def test_no_device_shows_one_box_and_ends(self):
        s = self.session
        s.start("Tintcheck.exe", extra_env={"HALO_STANDIN_DEVICES": "0"})
        box = 'box caption="Error" text="FT_Open - Device Not Found...."'
        self.assertTrue(wait_for(lambda: box in s.trace(), STARTUP_TIMEOUT), s.trace())
        code, _ = s.winmsg(*BOX, "--title", "Error", "send", "BM_CLICK")
        self.assertEqual(code, 0)
        self.assertTrue(s.wait_exit(STEP_TIMEOUT), "the program did not end")
        self.assertEqual([name for name, _ in s.driver_calls()], ["FT_Open"])
        self.assertEqual(sum(1 for line in s.trace() if line.startswith("box caption=")), 1)

    def test_failed_close_is_reported_and_the_next_open_finds_the_device_busy(self):
        s = self.session
        s.start("Tintcheck.exe", extra_env={"HALO_STANDIN_STATUS_FT_CLOSE": "1"})
        box = 'box caption="Error" text="FT_Close - Invalid Handle..."'
        self.assertTrue(wait_for(lambda: box in s.trace(), STARTUP_TIMEOUT), s.trace())
        self.assertEqual([name for name, _ in s.driver_calls()], CYCLE)
        self.assertTrue(s.winmsg(*BOX, "--title", "Error", "send", "BM_CLICK")[0] == 0)
        # The stand-in still holds the device open, so the next cycle's open fails and the
        # program ends without writing.
        busy = 'box caption="Error" text="FT_Open - Device Not Opened..."'
        self.assertTrue(wait_for(lambda: busy in s.trace(), STEP_TIMEOUT), s.trace())
        self.assertTrue(s.winmsg(*BOX, "--title", "Error", "send", "BM_CLICK")[0] == 0)
        self.assertTrue(s.wait_exit(STEP_TIMEOUT))
        self.assertEqual([name for name, _ in s.driver_calls()], CYCLE + ["FT_Open"])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("wine-run", "winmsg", "tintcheck", "driver"):
        parser.add_argument("--" + name, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
