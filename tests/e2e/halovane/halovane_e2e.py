#!/usr/bin/env python3
"""Halovane end to end: the real Halovane.exe under wine on the virtual display, with the
stand-in driver library next to it, a screen painted with known colours, and the program
driven from outside as a user, the shell or the power manager would."""

import argparse
import os
import select
import threading
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "support"))
from wine_session import WineSession, wait_for  # noqa: E402
from led_receivers import UdpListener, serial_strips, spread_leds  # noqa: E402
import e2e_scene as scene  # noqa: E402

ARGS = None
TITLE = "http://halovane.example.org/"
WINDOW = ["--class", "HalovaneMainWindow"]
BOX = ["--class", "#32770", "--child-class", "Button"]
TRAY_CALLBACK = "0x8001"  # the icon's callback message
WM_LBUTTONUP = "0x202"
STARTUP_TIMEOUT = 90
STEP_TIMEOUT = 30

SCREEN = (1920, 1080)
# Under wine the runs tick every 40 ms.
WINE_TIMER = {"TimerFrame": 40}


def config_text(channels, general=None, zones=True):
    """A settings file from the sample's zone layout with the given general values."""
    return scene.config_text(ARGS.sample_config, channels, dict(WINE_TIMER, **(general or {})),
                             zones, line_end="\r\n")


class HalovaneSession(WineSession):
    def __init__(self):
        super().__init__(ARGS.wine_run, ARGS.winmsg, "halovane-e2e-")
        self.copy(ARGS.halovane, "Halovane.exe")
        self.copy(ARGS.driver, "ftd2xx.dll")
        self.copy(ARGS.resources, "resource")

    def start_halovane(self, **extra_env):
        return self.start("Halovane.exe", extra_env=extra_env)

    def wait_trace(self, line, timeout=STEP_TIMEOUT):
        return wait_for(lambda: line in self.trace(), timeout)

    def press_box_ok(self, caption):
        return self.winmsg(*BOX, "--title", caption, "send", "BM_CLICK")[0] == 0

    def window_visible(self):
        code, output = self.winmsg(*WINDOW, "query")
        return code == 0 and "visible=1" in output

    def oracle_frame(self, screen=SCREEN, patches=scene.PATCHES):
        """The core's frame for the painted scene with the run's config.txt, as hex digits."""
        return scene.oracle_hex([ARGS.wine_run, ARGS.oracle], self.folder, screen, patches,
                                env=self.env)

    def paint_screen(self, patches=scene.PATCHES):
        ready = os.path.join(self.folder, "painted")
        self.start_helper(ARGS.painter, "painted", *patches)
        if not wait_for(lambda: os.path.exists(ready), STARTUP_TIMEOUT):
            raise AssertionError("the screen painter did not start")


class HalovaneEndToEnd(unittest.TestCase):
    def setUp(self):
        self.session = HalovaneSession()

    def tearDown(self):
        self.session.close()

    def assertFramesReach(self, count, timeout=STARTUP_TIMEOUT):
        frames = wait_for(lambda: len(self.session.frames()) >= count and self.session.frames(),
                          timeout)
        self.assertTrue(frames, "fewer than %d frames; trace: %s" % (count, self.session.trace()))
        return frames

    def assertPaintedFramesMatchTheCore(self, channels, hex_digits):
        """Starts Halovane with `channels`, paints the screen and compares its frames with the
        frame the core computes for the same painting."""
        s = self.session
        s.write("config.txt", config_text(channels))
        expected = s.oracle_frame()
        self.assertEqual(len(expected), hex_digits)
        s.start_halovane()
        self.assertTrue(s.wait_trace("tray add ok", STARTUP_TIMEOUT))
        # Painted after the icon exists, so the painting lies above wine's tray window too.
        s.paint_screen()
        painted = len(self.assertFramesReach(1))
        frames = self.assertFramesReach(painted + 3)
        self.assertEqual(frames[-1], expected)

    def test_frames_match_the_core_and_the_window_controls_work(self):
        s = self.session
        self.assertPaintedFramesMatchTheCore(42, 86)

        # The open and the setup with their exact arguments, before the first frame.
        calls = s.driver_calls()
        names = [name for name, _ in calls[:9]]
        self.assertEqual(names, ["FT_ListDevices", "FT_Open", "FT_SetBaudRate",
                                 "FT_SetDataCharacteristics", "FT_SetFlowControl",
                                 "FT_SetTimeouts", "FT_ClrRts", "FT_ClrDtr",
                                 "FT_GetQueueStatus"])
        fields = [f for _, f in calls[:8]]
        self.assertEqual(fields[0]["flags"], "0x80000000")
        self.assertEqual(fields[1]["index"], "0")
        self.assertEqual(fields[2]["baud"], "115200")
        self.assertEqual((fields[3]["wordLength"], fields[3]["stopBits"], fields[3]["parity"]),
                         ("8", "0", "0"))
        self.assertEqual((fields[4]["flowControl"], fields[4]["xon"], fields[4]["xoff"]),
                         ("0", "0", "0"))
        self.assertEqual((fields[5]["read"], fields[5]["write"]), ("1000", "500"))
        self.assertIn("sound resource/start.wav ok", s.trace())
        self.assertIn("window hidden at start", s.trace())
        self.assertIn("tray add ok", s.trace())
        self.assertFalse(s.window_visible())

        # The icon brings the window back; "__" sends it to the notification area again.
        s.winmsg(*WINDOW, "post", TRAY_CALLBACK, "1", WM_LBUTTONUP)
        self.assertTrue(s.wait_trace("sound resource/norm_win.wav ok"))
        self.assertTrue(s.window_visible())
        self.assertIn("tray removed", s.trace())
        code, _ = s.winmsg(*WINDOW, "--child-id", "103", "click")
        self.assertEqual(code, 0)
        self.assertTrue(s.wait_trace("sound resource/min_win.wav ok"))
        self.assertFalse(s.window_visible())
        self.assertEqual(s.trace().count("tray add ok"), 2)

        # "x" closes the device and ends the program.
        s.winmsg(*WINDOW, "post", TRAY_CALLBACK, "1", WM_LBUTTONUP)
        self.assertTrue(wait_for(s.window_visible, STEP_TIMEOUT))
        s.winmsg(*WINDOW, "--child-id", "102", "click")
        self.assertTrue(s.wait_exit(STEP_TIMEOUT), "the program did not end")
        calls = s.driver_calls()
        self.assertEqual(calls[-1][0], "FT_Close")
        self.assertNotIn("FT_Write", [name for name, _ in calls[calls.index(calls[-1]):]])
        self.assertIn("sound resource/close.wav ok", s.trace())
        # The icon left the notification area when the window came back; nothing is left.
        self.assertEqual(s.trace().count("tray add ok"), s.trace().count("tray removed"))
        self.assertEqual(s.trace()[-1], "exit")

    def test_short_frame_sends_only_its_bytes(self):
        self.assertPaintedFramesMatchTheCore(4, 10)

    def test_missing_settings_file_shows_the_window_and_sends_nothing(self):
        s = self.session
        s.start_halovane()
        self.assertTrue(s.wait_trace('box caption="%s" text="File not found."' % TITLE,
                                     STARTUP_TIMEOUT), s.trace())
        self.assertTrue(s.press_box_ok(TITLE))
        self.assertTrue(s.wait_trace("window shown"))
        self.assertTrue(s.window_visible())
        self.assertNotIn("sound resource/start.wav ok", s.trace())
        self.assertFalse(wait_for(lambda: s.frames(), 2))
        # The caption's close box ends the program without the shutdown sequence.
        s.winmsg(*WINDOW, "post", "WM_CLOSE")
        self.assertTrue(s.wait_exit(STEP_TIMEOUT))
        self.assertNotIn("FT_Close", [name for name, _ in s.driver_calls()])
        self.assertNotIn("sound resource/close.wav ok", s.trace())

    def test_lost_device_ends_the_program_without_closing_it(self):
        s = self.session
        s.write("config.txt", config_text(42, {"TimerFrame": 20}))
        s.start_halovane(HALO_STANDIN_FAIL_AFTER_FT_GETQUEUESTATUS="5")
        box = 'box caption="Error" text="FT_GetQueueStatus - General IO Error..."'
        self.assertTrue(s.wait_trace(box, STARTUP_TIMEOUT), s.trace())
        self.assertEqual(len(s.frames()), 5)
        self.assertTrue(s.press_box_ok("Error"))
        self.assertTrue(s.wait_exit(STEP_TIMEOUT), "the program did not end")
        names = [name for name, _ in s.driver_calls()]
        self.assertNotIn("FT_Close", names)
        self.assertEqual(names[-1], "FT_GetQueueStatus")
        self.assertIn("sound resource/close.wav ok", s.trace())

    def test_suspend_stops_and_resume_restarts_the_frames(self):
        s = self.session
        s.write("config.txt", config_text(6, {"TimerFrame": 30}))
        s.start_halovane()
        self.assertFramesReach(3)
        s.winmsg(*WINDOW, "send", "WM_POWERBROADCAST", "4", "0")
        stopped = len(s.frames())
        self.assertFalse(wait_for(lambda: len(s.frames()) > stopped, 2),
                         "frames went on after suspend")
        s.winmsg(*WINDOW, "send", "WM_POWERBROADCAST", "18", "0")
        self.assertFalse(wait_for(lambda: len(s.frames()) > stopped, 1.5))
        s.winmsg(*WINDOW, "send", "WM_POWERBROADCAST", "7", "0")
        self.assertTrue(s.wait_trace("sound resource/hi.wav ok"))
        self.assertTrue(wait_for(lambda: len(s.frames()) > stopped + 2, STEP_TIMEOUT))

    def test_sound_that_cannot_be_played_shows_its_box_before_the_first_frame(self):
        s = self.session
        s.write("config.txt", config_text(3, {"TimerFrame": 20}))
        s.remove(os.path.join("resource", "start.wav"))
        s.start_halovane()
        box = 'box caption="Error" text="Problem playing sound file"'
        self.assertTrue(s.wait_trace(box, STARTUP_TIMEOUT), s.trace())
        self.assertIn("sound resource/start.wav failed", s.trace())
        self.assertFalse(wait_for(lambda: s.frames(), 1.5), "a frame before the box was closed")
        self.assertTrue(s.press_box_ok("Error"))
        self.assertFramesReach(2, STEP_TIMEOUT)

    def test_failing_setup_step_and_write_show_their_boxes_and_the_run_goes_on(self):
        s = self.session
        s.write("config.txt", config_text(3, {"TimerFrame": 20}))
        s.start_halovane(HALO_STANDIN_STATUS_FT_SETBAUDRATE="7",
                         HALO_STANDIN_FAIL_AFTER_FT_WRITE="3")
        # A status without a known reason shows an empty box; the other setup steps still run.
        self.assertTrue(s.wait_trace('box caption="Error" text=""', STARTUP_TIMEOUT), s.trace())
        self.assertTrue(s.press_box_ok("Error"))
        self.assertTrue(s.wait_trace('box caption="Error" text="FT_Write - General IO Error..."'))
        names = [name for name, _ in s.driver_calls()]
        self.assertEqual(names[1:8], ["FT_Open", "FT_SetBaudRate", "FT_SetDataCharacteristics",
                                      "FT_SetFlowControl", "FT_SetTimeouts", "FT_ClrRts",
                                      "FT_ClrDtr"])
        self.assertEqual(len(s.frames()), 3)
        # After the box the next tick writes again (and fails again).
        self.assertTrue(s.press_box_ok("Error"))
        self.assertTrue(wait_for(
            lambda: [n for n, f in s.driver_calls() if n == "FT_Write" and f["status"] != "0"]
            [1:], STEP_TIMEOUT))
        self.assertTrue(s.running())


# A 2.39:1 film on the 1920 x 1080 screen: 800 rows of picture between black bars of 140.
FILM_BAR = 140
FILM = ["0,140,1920,300,C08040", "0,440,1920,200,2050E0", "0,640,1920,300,30D070",
        "150,140,300,800,FFFFFF", "1700,240,220,300,FF0000"]


class Light(unittest.TestCase):
    """Black borders on the real Windows program: a letterboxed film lays the zones out inside
    its bars within a second and a half."""

    def setUp(self):
        self.session = HalovaneSession()

    def tearDown(self):
        self.session.close()

    def test_a_letterboxed_film_lights_the_top_and_bottom_zones_within_a_second_and_a_half(self):
        s = self.session
        s.write("config.txt", config_text(42, {"BlackBorders": 1, "TimerFrame": 20}))
        # The core's frame for the picture inside the bars, as for a whole screen of its size.
        inside = []
        for patch in FILM:
            x, y, w, h, rgb = patch.split(",")
            inside.append(",".join((x, str(int(y) - FILM_BAR), w, h, rgb)))
        expected = s.oracle_frame((SCREEN[0], SCREEN[1] - 2 * FILM_BAR), inside)
        s.start_halovane()
        self.assertTrue(s.wait_trace("tray add ok", STARTUP_TIMEOUT))
        s.paint_screen(FILM)
        painted = len(s.frames())
        self.assertTrue(wait_for(lambda: expected in s.frames()[painted:], 1.5),
                        "no frame of the picture inside the bars within 1.5 s; last: %s"
                        % s.frames()[-1:])
        frames = wait_for(lambda: len(s.frames()) >= painted + 60 and s.frames(), STEP_TIMEOUT)
        self.assertEqual(frames[-1], expected)


class ComPort:
    """A COM port of the wine prefix that is a pseudo-terminal of the host: wine drives COMn
    through the device its dosdevices/comn link names. A thread reads what arrives."""

    def __init__(self, number):
        prefix = os.environ.get("WINEPREFIX") or os.path.join(
            os.path.dirname(ARGS.wine_run), "..", "build", "wineprefix")
        self.master, self.slave = os.openpty()
        self.link = os.path.join(prefix, "dosdevices", "com%d" % number)
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.symlink(os.ttyname(self.slave), self.link)
        self.name = "COM%d" % number
        self.data = bytearray()
        self.stop = False
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        while not self.stop:
            if select.select([self.master], [], [], 0.05)[0]:
                self.data += os.read(self.master, 65536)

    def close(self):
        self.stop = True
        self.thread.join(timeout=5)
        os.remove(self.link)
        os.close(self.master)
        os.close(self.slave)


class SerialControllers(unittest.TestCase):
    """Halovane.exe sends Adalight and AWA frames to a COM port named by the "Controller"
    setting; the frames carry the core's colours on every LED."""

    LEDS = 60

    def test_adalight_and_awa_frames_on_a_com_port(self):
        for kind in ("adalight", "awa"):
            with self.subTest(kind=kind):
                port = ComPort(41)
                s = HalovaneSession()
                try:
                    self.check_frames(s, port, kind)
                finally:
                    s.close()
                    port.close()

    def check_frames(self, s, port, kind):
        s.write("config.txt", config_text(42, {"Controller": "%s:%s" % (kind, port.name),
                                                "LedCount": self.LEDS}))
        expected = spread_leds(bytes.fromhex(s.oracle_frame()), self.LEDS)
        s.start_halovane()
        self.assertTrue(s.wait_trace("tray add ok", STARTUP_TIMEOUT), s.trace())
        s.paint_screen()
        self.assertTrue(wait_for(lambda: expected in serial_strips(bytes(port.data), kind),
                                 STARTUP_TIMEOUT), s.trace()[-5:])
        self.assertFalse([line for line in s.trace() if line.startswith("box ")])


class WaitingForTheController(unittest.TestCase):
    """With "Reconnect", an FTDI controller that the stand-in driver unplugs and then finds
    again does not end Halovane.exe: the tray's tooltip says it waits, and the frames resume on
    the new device without a box."""

    def setUp(self):
        self.session = HalovaneSession()

    def tearDown(self):
        self.session.close()

    def test_a_lost_device_is_waited_for_and_a_new_one_gets_the_frames(self):
        s = self.session
        s.write("config.txt", config_text(42, {"TimerFrame": 20, "Reconnect": 1}))
        s.start_halovane(HALO_STANDIN_UNPLUG_AFTER_WRITES="5", HALO_STANDIN_REPLUG_AFTER_OPENS="2")
        self.assertTrue(s.wait_trace('tray tip text="Waiting for the LED controller"',
                                     STARTUP_TIMEOUT), s.trace())
        self.assertEqual(len(s.frames()), 5)
        self.assertTrue(wait_for(lambda: len(s.frames()) >= 10, STEP_TIMEOUT),
                        s.driver_calls()[-5:])
        self.assertTrue(s.wait_trace('tray tip text=""'))
        self.assertTrue(s.running())
        self.assertFalse([line for line in s.trace() if line.startswith("box ")], s.trace())
        opens = [fields for name, fields in s.driver_calls() if name == "FT_Open"]
        self.assertEqual([o["status"] for o in opens], ["0", "2", "2", "0"])


class NetworkControllers(unittest.TestCase):
    """Halovane.exe sends DDP and WLED to a UDP listener on the host (wine shares its
    network), named by the "Controller" setting; no FTDI driver is involved."""

    LEDS = 100

    def setUp(self):
        self.session = HalovaneSession()

    def tearDown(self):
        self.session.close()

    def start(self, controller):
        s = self.session
        s.write("config.txt", config_text(42, {"Controller": controller, "LedCount": self.LEDS}))
        s.start_halovane()
        self.assertTrue(s.wait_trace("tray add ok", STARTUP_TIMEOUT), s.trace())

    def test_ddp_and_wled_strips_equal_the_cores_frame_on_every_led(self):
        for kind in ("ddp", "wled"):
            with self.subTest(kind=kind):
                listener = UdpListener()
                self.addCleanup(listener.close)
                self.start("%s:127.0.0.1:%d" % (kind, listener.port))
                expected = spread_leds(bytes.fromhex(self.session.oracle_frame()), self.LEDS)
                self.session.paint_screen()
                self.assertTrue(wait_for(lambda: expected in listener.strips(kind, self.LEDS, 1),
                                         STARTUP_TIMEOUT), self.session.trace()[-5:])
                self.assertFalse(self.session.driver_calls())
                self.session.close()
                self.session = HalovaneSession()

    def test_a_receiver_that_is_not_there_is_told_once_and_gets_frames_once_it_is(self):
        probe = UdpListener()
        port = probe.port
        probe.close()
        self.start("ddp:127.0.0.1:%d" % port)
        tip = 'tray tip text="The LED controller does not answer: '
        self.assertTrue(wait_for(lambda: any(l.startswith(tip) for l in self.session.trace()),
                                 STEP_TIMEOUT), self.session.trace()[-5:])
        listener = UdpListener(port)
        self.addCleanup(listener.close)
        self.assertTrue(listener.strips("ddp", self.LEDS, STEP_TIMEOUT))
        self.assertTrue(self.session.running())
        self.assertEqual(len([l for l in self.session.trace() if l.startswith(tip)]), 1)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("wine-run", "winmsg", "halovane", "driver", "resources", "sample-config",
                 "painter", "oracle"):
        parser.add_argument("--" + name, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
