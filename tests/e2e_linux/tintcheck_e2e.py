#!/usr/bin/python3
"""tintcheck end to end: the real Linux program on a private Xvfb server, sending to a
pseudo-terminal through --port, its sliders moved with the keyboard and the mouse (xdotool)."""

import argparse
import os
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from linux_session import (STARTUP_TIMEOUT, STEP_TIMEOUT, Session,  # noqa: E402
                           SessionTestCase, ftdi_present, split_frames, wait_for)
from led_receivers import UdpListener  # noqa: E402

ARGS = None
TITLE = "http://halovane.example.org/tintcheck"
FRAME_LENGTH = 10
# The green slider's groove in the client area, at 96 DPI: left, top, width, height.
GREEN_SLIDER = (8, 432, 401, 45)


def colour_frame(red, green, blue):
    return bytes([0xFF] + [red, green, blue] * 3)


class TintcheckSession(Session):
    def __init__(self):
        super().__init__("tintcheck-e2e-")

    def frames(self):
        return split_frames(self.pty.data(), FRAME_LENGTH)

    def window(self):
        windows = [w for w in self.find_windows("--name", "^%s$" % TITLE.replace(".", r"\."))
                   if self.viewable(w)]
        return windows[0] if windows else None

    def sends(self, frame):
        """Waits until the last frame on the port is `frame`."""
        return wait_for(lambda: self.frames() and self.frames()[-1] == frame, STEP_TIMEOUT)


class Tintcheck(SessionTestCase):
    def session(self):
        return self.keep_session(TintcheckSession())

    def test_sliders_choose_the_colour_every_cycle_sends(self):
        s = self.session()
        s.start(ARGS.tintcheck, "--port", s.open_port())
        window = wait_for(s.window, STARTUP_TIMEOUT)
        self.assertIsNotNone(window, "the window did not show: %s" % s.output())
        self.assertTrue(wait_for(lambda: len(s.frames()) >= 3, STEP_TIMEOUT))
        self.assertEqual(s.frames()[0], colour_frame(0, 0, 0))

        # The port as each cycle sets it up.
        self.assertEqual(s.pty.settings(), s.pty.CONTROLLER_SETTINGS)

        # The red slider has the focus and moves by ten per arrow key.
        s.keys(window, "Right", repeat=3)
        self.assertTrue(s.sends(colour_frame(30, 0, 0)), s.frames()[-1].hex())
        self.assertTrue(s.wait_trace("swatch 00001E"))
        # Tab to green (steps of one): 0x0A must go out as one byte, not as 0D 0A.
        s.keys(window, "Tab")
        s.keys(window, "Right", repeat=10)
        self.assertTrue(s.sends(colour_frame(30, 10, 0)), s.frames()[-1].hex())
        # Blue to its end and one back.
        s.keys(window, "Tab")
        s.keys(window, "End")
        s.keys(window, "Left")
        self.assertTrue(s.sends(colour_frame(30, 10, 254)), s.frames()[-1].hex())
        # A click on the green groove right of the thumb moves it by its page step, two.
        info = s.window_info(window)
        scale = info["width"] / 481.0
        left, top, width, height = GREEN_SLIDER
        s.click(info["x"] + int((left + width - 10) * scale),
                info["y"] + int((top + height / 2) * scale))
        self.assertTrue(s.sends(colour_frame(30, 12, 254)), s.frames()[-1].hex())
        # The click gave green the focus; back to red. Full red puts 0xFF among the colour
        # bytes; the frames stay 10 bytes long.
        s.keys(window, "shift+Tab")
        s.keys(window, "End")
        self.assertTrue(s.sends(colour_frame(255, 12, 254)), s.frames()[-1].hex())
        self.assertTrue(s.wait_trace("swatch FE0CFF"))

        # Every frame ever sent is the sync byte and one colour three times, and the colours
        # came in the order they were chosen.
        frames = s.frames()
        colours = []
        for frame in frames:
            self.assertEqual(frame[1:4] * 3, frame[1:], frame.hex())
            if not colours or colours[-1] != frame[1:4]:
                colours.append(frame[1:4])
        self.assertEqual(colours[0], bytes(3))
        self.assertEqual(colours[-1], bytes([255, 12, 254]))
        for wanted in ([30, 0, 0], [30, 10, 0], [30, 10, 254], [30, 12, 254]):
            self.assertIn(bytes(wanted), colours)
        self.assertEqual(len(s.pty.data()) % FRAME_LENGTH, 0)

        # The window manager's close box ends the program between two cycles.
        s.ask_to_close(window)
        self.assertTrue(s.wait_exit(STEP_TIMEOUT), "the program did not end")
        self.assertEqual(s.process.returncode, 0, s.output())
        self.assertEqual(s.trace()[-1], "exit")
        self.assertEqual(len(s.pty.data()) % FRAME_LENGTH, 0)

    def test_without_a_device_one_box_and_the_program_ends(self):
        if ftdi_present():
            self.skipTest("this machine has an FTDI port or the vendor's driver library")
        # The box speaks the locale's language: English (the suite's own locale) and Russian.
        cases = [
            ("C.UTF-8", "Error",
             "FT_Open - Device Not Found....\nNo FTDI USB serial port was found (USB vendor "
             "0403 under /sys/class/tty). Plug in the controller, or name its port with "
             "--port."),
            ("ru_RU.UTF-8", "\u041e\u0448\u0438\u0431\u043a\u0430",
             "FT_Open - \u0423\u0441\u0442\u0440\u043e\u0439\u0441\u0442\u0432\u043e "
             "\u043d\u0435 \u043d\u0430\u0439\u0434\u0435\u043d\u043e....\n"
             "\u041f\u043e\u0441\u043b\u0435\u0434\u043e\u0432\u0430\u0442\u0435\u043b"
             "\u044c\u043d\u044b\u0439 \u043f\u043e\u0440\u0442 FTDI USB \u043d\u0435 "
             "\u043d\u0430\u0439\u0434\u0435\u043d (\u043f\u0440\u043e\u0438\u0437\u0432"
             "\u043e\u0434\u0438\u0442\u0435\u043b\u044c USB 0403 \u0432 /sys/class/tty). "
             "\u041f\u043e\u0434\u043a\u043b\u044e\u0447\u0438\u0442\u0435 "
             "\u043a\u043e\u043d\u0442\u0440\u043e\u043b\u043b\u0435\u0440 \u0438\u043b"
             "\u0438 \u0443\u043a\u0430\u0436\u0438\u0442\u0435 \u0435\u0433\u043e "
             "\u043f\u043e\u0440\u0442 \u0447\u0435\u0440\u0435\u0437 --port."),
        ]
        for locale, caption, text in cases:
            with self.subTest(locale=locale):
                s = self.session()
                s.env["LANG"] = locale
                s.start(ARGS.tintcheck)
                box = 'box caption="%s" text="%s"\n' % (caption, text)
                self.assertTrue(wait_for(lambda: box in s.trace_text(), STARTUP_TIMEOUT),
                                s.trace())
                self.assertTrue(s.close_box(caption))
                self.assertTrue(s.wait_exit(STEP_TIMEOUT), "the program did not end")
                self.assertEqual(s.process.returncode, 0, s.output())
                self.assertEqual(sum(1 for line in s.trace() if line.startswith("box caption=")),
                                 1)
                self.assertEqual(s.trace()[-2:], ["close requested", "exit"])

    def test_a_port_that_goes_away_ends_the_program_at_the_next_open(self):
        s = self.session()
        s.start(ARGS.tintcheck, "--port", s.open_port())
        self.assertTrue(wait_for(lambda: len(s.frames()) >= 3, STARTUP_TIMEOUT), s.output())
        # Unplugged: the terminal's master side closes, and with the last close of the slave
        # side its device node goes. A cycle that had the port open reports its failing calls
        # first; the next cycle's open fails and ends the program.
        s.pty.close()
        for _ in range(10):
            boxes = wait_for(lambda: [l for l in s.trace() if l.startswith("box caption=")],
                             STEP_TIMEOUT)
            self.assertTrue(boxes, "no box: %s" % s.trace()[-5:])
            if not s.running():
                break
            if wait_for(lambda: not s.running(), 0.2):
                break
            self.assertTrue(s.close_box("Error"))
        self.assertTrue(s.wait_exit(STEP_TIMEOUT), "the program did not end")
        self.assertEqual(s.process.returncode, 0, s.output())
        boxes = [l for l in s.trace() if l.startswith("box caption=")]
        self.assertTrue(boxes[-1].startswith('box caption="Error" text="FT_Open - '), boxes)
        self.assertEqual(s.trace()[-2:], ["close requested", "exit"])

    def test_the_test_colour_reaches_every_led_of_a_network_strip(self):
        listener = UdpListener()
        self.addCleanup(listener.close)
        s = self.session()
        s.write("config.txt", "LedCount = 50;\n")
        s.start(ARGS.tintcheck, "--port", "wled:127.0.0.1:%d" % listener.port)
        window = wait_for(s.window, STARTUP_TIMEOUT)
        self.assertIsNotNone(window, "the window did not show: %s" % s.output())
        self.assertIn(bytes(150), listener.strips("wled", 50))
        s.keys(window, "Right", repeat=3)
        self.assertTrue(wait_for(lambda: bytes([30, 0, 0]) * 50 in listener.strips("wled", 50, 1),
                                 STEP_TIMEOUT))
        self.assertFalse([l for l in s.trace() if l.startswith("box caption=")], s.trace())


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--tintcheck", required=True)
    ARGS, rest = parser.parse_known_args()
    for name, value in vars(ARGS).items():
        if value is not None:
            setattr(ARGS, name, os.path.abspath(value))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
