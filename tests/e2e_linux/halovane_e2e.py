#!/usr/bin/python3
"""halovane end to end: the real Linux program on a private Xvfb server, talking to a
pseudo-terminal through --port, with a screen painted in known colours, a tray host, a mock
login manager on a private system bus, and every sound it plays landing in a file. It is driven
from outside as a user (xdotool), the tray host and the login manager would.

Run with Debian's /usr/bin/python3: the power tests use python3-dbus and python3-dbusmock."""

import argparse
import fcntl
import os
import re
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from linux_session import (STARTUP_TIMEOUT, STEP_TIMEOUT, Pty, Session,  # noqa: E402
                           SessionTestCase, ftdi_present, monitor_patches, split_frames,
                           stays_false, wait_for, wave_data)
from led_receivers import UdpListener, serial_strips, spread_leds  # noqa: E402
import e2e_scene as scene  # noqa: E402

ARGS = None
TITLE = "http://halovane.example.org/"
SOUNDS = ("start", "min_win", "norm_win", "close", "hi")
# Where the "__" and "x" labels sit in the window's client area, at 96 DPI.
MINIMIZE_LABEL = (16, 8, 89, 41)
CLOSE_LABEL = (120, 8, 89, 41)

# The scene with its line-feed patch.
PATCHES = scene.PATCHES + [scene.LINE_FEED_PATCH]


def config_text(channels, general=None, zones=True):
    """A settings file from the sample's zone layout with the given general values."""
    return scene.config_text(ARGS.sample_config, channels, general, zones)


class HalovaneSession(Session):
    def __init__(self, screen=(1920, 1080)):
        super().__init__("halovane-e2e-", screen)
        self.copy(ARGS.resources, "resource")
        self.sounds = {name: wave_data(os.path.join(ARGS.resources, name + ".wav"))
                       for name in SOUNDS}
        self.frame_length = None

    def start_halovane(self, channels=42, general=None, config=True, extra_env=None, args=()):
        """Starts the program on a new pseudo-terminal port, with config.txt written from
        `channels` and `general` unless `config` is false, and with `args` after --port."""
        if config:
            self.write("config.txt", config_text(channels, general))
        self.frame_length = (int(channels) + 1) % 256 if str(channels).isdigit() else None
        return self.start(ARGS.halovane, "--port", self.open_port(), *args, extra_env=extra_env)

    def frames(self):
        return split_frames(self.pty.data(), self.frame_length)

    def sounds_played(self):
        return self.played(self.sounds)

    def oracle_frame(self, channels, screen, general=None, patches=PATCHES):
        """The frame the core computes for a screen of that size showing `patches`, with the
        run's settings."""
        return scene.oracle_frame([ARGS.oracle, "--pixels", "bgrx32"],
                                  os.path.join(self.folder, "oracle"), screen, patches,
                                  config_text(channels, general))

    def main_window(self):
        """The main window's X id once it is viewable, else None."""
        windows = [w for w in self.find_windows("--name", "^%s$" % re.escape(TITLE))
                   if self.viewable(w)]
        return windows[0] if windows else None

    def click_label(self, label):
        window = wait_for(self.main_window, STEP_TIMEOUT)
        if window is None:
            raise AssertionError("the main window is not on the screen")
        info = self.window_info(window)
        # The layout is in 96-DPI pixels; Qt may scale the window with the screen's DPI.
        scale = info["width"] / 225.0
        left, top, width, height = label
        self.click(info["x"] + int((left + width / 2) * scale),
                   info["y"] + int((top + height / 2) * scale))

    def box_shown(self, caption, text):
        """Whether the trace has the box; the text may hold a line break."""
        return ('box caption="%s" text="%s"\n' % (caption, text)) in self.trace_text()

    def wait_box(self, caption, text, timeout=STEP_TIMEOUT):
        return wait_for(lambda: self.box_shown(caption, text), timeout)


class HalovaneTestCase(SessionTestCase):
    def session(self, screen=(1920, 1080)):
        return self.keep_session(HalovaneSession(screen))

    def assertStartsHidden(self, s, line="window hidden at start"):
        self.assertTrue(s.wait_trace(line, STARTUP_TIMEOUT),
                        "start-up did not end with %r: %s" % (line, s.trace()))

    def assertFramesFlow(self, s, count=3, timeout=STEP_TIMEOUT):
        have = len(s.frames())
        self.assertTrue(wait_for(lambda: len(s.frames()) >= have + count, timeout),
                        "no frames came: %s" % s.trace()[-10:])

    def assertFramesStopped(self, s):
        """The stream stops (it may first deliver what was already on its way) and stays
        stopped."""
        def settled():
            before = len(s.pty.data())
            return stays_false(lambda: len(s.pty.data()) != before, 0.5)
        self.assertTrue(wait_for(settled, STEP_TIMEOUT), "the frames did not stop")
        stopped = len(s.pty.data())
        self.assertTrue(stays_false(lambda: len(s.pty.data()) != stopped, 1.5),
                        "frames went on")

    def assertFramesBecome(self, s, expected):
        """Frames captured before the screen showed the picture may still be on their way; from
        the first frame that equals `expected`, every frame must."""
        def matching():
            frames = s.frames()
            first = next((i for i, f in enumerate(frames) if f == expected), None)
            return first is not None and len(frames) - first >= 5 and (first, frames)
        found = wait_for(matching, STEP_TIMEOUT)
        self.assertTrue(found, "no frame equals the core's %s; last frames: %s" % (
            expected.hex(), [f.hex() for f in s.frames()[-3:]]))
        first, frames = found
        self.assertEqual([f.hex() for f in frames[first:]], [expected.hex()] * len(frames[first:]))

    def assertEndsCleanly(self, s):
        self.assertTrue(s.wait_exit(STEP_TIMEOUT), "the program did not end: %s" % s.trace())
        self.assertEqual(s.process.returncode, 0, s.output())
        self.assertEqual(s.trace()[-1], "exit")


class Frames(HalovaneTestCase):
    """The frames on the port equal, byte for byte, what the core computes for the painted
    screen, at two screen sizes, with adjustments away from neutral and a short frame."""

    def check_painted_frames(self, screen, channels, extra_env=None):
        s = self.session(screen)
        expected = s.oracle_frame(channels, screen)
        self.assertEqual(len(expected), channels + 1)
        s.start_halovane(channels, extra_env=extra_env)
        self.assertStartsHidden(s, "window minimized at start")
        # Painted after the window has been mapped, so the painting lies above it.
        s.paint(ARGS.painter, PATCHES)
        self.assertFramesBecome(s, expected)

    def test_full_hd_screen_with_a_frame_that_cuts_a_zone(self):
        # 33 bytes: 11 zones sampled, the last one sent without its blue byte.
        self.check_painted_frames((1920, 1080), 32)

    def test_odd_sized_screen_read_without_shared_memory(self):
        # 14 bytes: four zones and the red byte of the fifth; the zones read with GetImage.
        self.check_painted_frames((1279, 1023), 13, {"HALO_X11_NO_SHM": "1"})

    def test_full_frames_go_out_raw_on_a_port_set_up_as_the_controller_needs(self):
        s = self.session()
        s.start_halovane(42, {"Brightness": 0, "Saturation": 0, "Hue_Red": 128,
                              "Hue_Green": 128, "Hue_Blue": 128, "Threshold": 0})
        self.assertStartsHidden(s, "window minimized at start")
        s.paint(ARGS.painter, ["0,0,1920,1080,0A0A0A"])
        # A flat 0x0A screen with neutral adjustments: every colour byte is 0x0A, which a port
        # left in cooked mode would send as 0D 0A.
        self.assertTrue(wait_for(lambda: s.frames() and
                                 s.frames()[-1] == b"\xff" + b"\x0a" * 42, STEP_TIMEOUT),
                        [f.hex() for f in s.frames()[-2:]])
        # The port as the setup left it.
        self.assertEqual(s.pty.settings(), s.pty.CONTROLLER_SETTINGS)


class Tray(HalovaneTestCase):
    """The notification area through trayer, an XEmbed tray host, and the fallback without one."""

    def test_start_hides_to_the_tray_and_the_icon_and_label_move_the_window(self):
        s = self.session()
        s.start_tray()
        s.start_halovane(6)
        self.assertStartsHidden(s)
        self.assertIn("tray add ok", s.trace())
        icons = wait_for(s.docked_icons, STEP_TIMEOUT)
        self.assertTrue(icons, "no icon docked in the tray")
        self.assertIsNone(s.main_window())
        self.assertFramesFlow(s)

        # A click on the docked icon shows the window at its place and takes the icon away.
        _, icon = icons[-1]
        s.click(icon["x"] + icon["width"] // 2, icon["y"] + icon["height"] // 2)
        self.assertTrue(s.wait_trace("sound resource/norm_win.wav ok"), s.trace())
        window = s.main_window()
        self.assertIsNotNone(window)
        info = s.window_info(window)
        self.assertEqual((info["x"], info["y"]), (199, 123))
        self.assertEqual(info["width"] * 462, info["height"] * 225)
        self.assertIn("_NET_WM_STATE_ABOVE", s.property(window, "_NET_WM_STATE"))
        self.assertEqual([l for l in s.trace() if l.startswith(("tray", "window"))][-2:],
                         ["tray removed", "window shown"])
        self.assertTrue(wait_for(lambda: not s.docked_icons(), STEP_TIMEOUT))
        self.assertFramesFlow(s)

        # "__" sends it back to the tray.
        s.click_label(MINIMIZE_LABEL)
        self.assertTrue(s.wait_trace("sound resource/min_win.wav ok"), s.trace())
        self.assertTrue(wait_for(lambda: not s.viewable(window), STEP_TIMEOUT))
        self.assertIn("window hidden", s.trace())
        self.assertEqual(s.trace().count("tray add ok"), 2)
        self.assertTrue(wait_for(s.docked_icons, STEP_TIMEOUT))

        # Back again, then "x": the close sound, and the program ends.
        _, icon = wait_for(s.docked_icons, STEP_TIMEOUT)[-1]
        s.click(icon["x"] + icon["width"] // 2, icon["y"] + icon["height"] // 2)
        self.assertTrue(s.wait_trace("sound resource/norm_win.wav ok", count=2))
        s.click_label(CLOSE_LABEL)
        self.assertEndsCleanly(s)
        self.assertIn("sound resource/close.wav ok", s.trace())
        self.assertEqual(s.trace().count("tray add ok"), s.trace().count("tray removed"))
        self.assertEqual(s.sounds_played(), ["start", "norm_win", "min_win", "norm_win", "close"])

    def test_without_a_tray_the_window_waits_minimized(self):
        s = self.session()
        s.start_halovane(6)
        self.assertStartsHidden(s, "window minimized at start")
        self.assertIn("tray add failed", s.trace())
        # No window manager runs here, so the server maps the window; what the program asked
        # for is in its hints.
        window = wait_for(s.main_window, STEP_TIMEOUT)
        self.assertIsNotNone(window)
        self.assertIn("Initial state is Iconic State", s.property(window, "WM_HINTS"))
        self.assertIn("_NET_WM_STATE_HIDDEN", s.property(window, "_NET_WM_STATE"))
        self.assertFramesFlow(s)

        # A tray that comes later takes the icon, and the icon brings the window back.
        tray = s.start_tray()
        self.assertTrue(s.wait_trace("tray add ok"), s.trace())
        _, icon = wait_for(s.docked_icons, STEP_TIMEOUT)[-1]
        s.click(icon["x"] + icon["width"] // 2, icon["y"] + icon["height"] // 2)
        self.assertTrue(s.wait_trace("sound resource/norm_win.wav ok"), s.trace())
        self.assertTrue(s.wait_trace("window shown"))
        self.assertTrue(s.viewable(window))
        self.assertTrue(wait_for(lambda: not s.docked_icons(), STEP_TIMEOUT))

        # The tray goes away; "__" then minimises the window to the taskbar.
        tray.terminate()
        tray.wait(timeout=STEP_TIMEOUT)
        s.click_label(MINIMIZE_LABEL)
        self.assertTrue(s.wait_trace("sound resource/min_win.wav ok"), s.trace())
        self.assertIn("window minimized to taskbar", s.trace())
        self.assertEqual(s.trace().count("tray add failed"), 2)
        self.assertFramesFlow(s)

        # The window manager's close box ends the program without the shutdown sequence: no
        # close sound.
        s.ask_to_close(window)
        self.assertEndsCleanly(s)
        self.assertNotIn("close requested", s.trace())
        self.assertEqual(s.sounds_played(), ["start", "norm_win", "min_win"])


class Power(HalovaneTestCase):
    """Suspend and resume from a mock login manager on a private system bus."""

    LOCK = ("sleep", "Halovane", "Stop the LED frames before the machine sleeps", "delay")

    def test_suspend_stops_and_resume_restarts_the_frames(self):
        s = self.session()
        bus = s.start_bus()
        s.start_halovane(6)
        self.assertStartsHidden(s, "window minimized at start")
        self.assertTrue(wait_for(lambda: bus.inhibitors() == [self.LOCK], STEP_TIMEOUT),
                        bus.inhibitors())
        self.assertFramesFlow(s)

        for cycle in (1, 2):
            bus.prepare_for_sleep(True)
            self.assertTrue(s.wait_trace("power 4", count=cycle), s.trace())
            self.assertFramesStopped(s)
            # The delay lock goes, so the machine may sleep.
            self.assertTrue(wait_for(lambda: bus.inhibitors() == [], STEP_TIMEOUT),
                            bus.inhibitors())
            bus.prepare_for_sleep(False)
            self.assertTrue(s.wait_trace("sound resource/hi.wav ok", count=cycle), s.trace())
            self.assertFramesFlow(s)
            self.assertTrue(wait_for(lambda: bus.inhibitors() == [self.LOCK], STEP_TIMEOUT),
                            bus.inhibitors())
        self.assertEqual(s.sounds_played(), ["start", "hi", "hi"])
        trace = s.trace()
        self.assertLess(trace.index("power 4"), trace.index("power 7"))
        self.assertLess(trace.index("power 7"), trace.index("sound resource/hi.wav ok"))


class Faults(HalovaneTestCase):
    """What the user sees when something is wrong."""

    def test_settings_file_faults_show_their_box_and_send_nothing(self):
        zone_fault = config_text(42).replace("Top1_W = 26;", "Top1_W = 2 6;")
        self.assertNotEqual(zone_fault, config_text(42))
        cases = [
            # name, config.txt (None: none), box text, whether a tray host runs
            ("missing", None, "File not found.", True),
            ("bad first value", config_text("4x2"), "'4x2' is not a valid integer value.", False),
            ("bad zone value", zone_fault, "'2 6' is not a valid integer value.", True),
        ]
        for name, config, text, tray in cases:
            with self.subTest(name):
                s = self.session()
                if tray:
                    s.start_tray()
                if config is not None:
                    s.write("config.txt", config)
                s.start_halovane(config=False)
                self.assertTrue(s.wait_box(TITLE, text, STARTUP_TIMEOUT), s.trace())
                self.assertTrue(s.close_box(TITLE))
                # Start-up stopped there: the window is shown (beside the icon, when there is
                # a tray), no start sound, no frames.
                self.assertTrue(s.wait_trace("window shown"), s.trace())
                self.assertIsNotNone(wait_for(s.main_window, STEP_TIMEOUT))
                if tray:
                    self.assertIn("tray add ok", s.trace())
                    self.assertTrue(wait_for(s.docked_icons, STEP_TIMEOUT))
                self.assertNotIn("sound resource/start.wav ok", s.trace())
                self.assertTrue(stays_false(lambda: s.pty.data(), 1.0), "frames were sent")
                # "x" still ends the program, with the close sound.
                s.click_label(CLOSE_LABEL)
                self.assertEndsCleanly(s)
                self.assertEqual(s.pty.data(), b"")
                self.assertEqual(s.sounds_played(), ["close"])

    def test_without_a_device_the_open_fails_and_the_first_tick_ends_the_program(self):
        if ftdi_present():
            self.skipTest("this machine has an FTDI port or the vendor's driver library")
        s = self.session()
        s.write("config.txt", config_text(42))
        s.start(ARGS.halovane)
        text = ("FT_Open - Device Not Found....\nNo FTDI USB serial port was found (USB vendor "
                "0403 under /sys/class/tty). Plug in the controller, or name its port with "
                "--port.")
        self.assertTrue(s.wait_box("Error", text, STARTUP_TIMEOUT), s.trace())
        self.assertTrue(s.close_box("Error"))
        # Start-up goes on; the first tick's health check fails on the handle never opened.
        self.assertTrue(s.wait_box("Error", "FT_GetQueueStatus - Invalid Handle..."), s.trace())
        self.assertIn("sound resource/start.wav ok", s.trace())
        self.assertTrue(s.close_box("Error"))
        self.assertEndsCleanly(s)
        self.assertEqual(s.sounds_played(), ["start", "close"])

    def test_lost_device_ends_the_program_after_its_box(self):
        s = self.session()
        s.start_halovane(6)
        self.assertStartsHidden(s, "window minimized at start")
        self.assertFramesFlow(s, 5)
        s.pty.close_master()
        text = ("FT_GetQueueStatus - General IO Error...\n%s stopped working (Input/output "
                "error): the controller was unplugged or has failed." % s.pty.path)
        self.assertTrue(s.wait_box("Error", text), s.trace_text()[-2000:])
        self.assertTrue(s.running())
        self.assertTrue(s.close_box("Error"))
        self.assertEndsCleanly(s)
        self.assertEqual(s.sounds_played(), ["start", "close"])

    def test_sound_that_cannot_be_played_shows_its_box_before_the_first_frame(self):
        s = self.session()
        s.remove(os.path.join("resource", "start.wav"))
        s.start_halovane(3)
        self.assertTrue(s.wait_box("Error", "Problem playing sound file", STARTUP_TIMEOUT),
                        s.trace())
        self.assertIn("sound resource/start.wav failed", s.trace())
        self.assertTrue(stays_false(lambda: s.pty.data(), 1.0), "a frame before the box closed")
        self.assertTrue(s.close_box("Error"))
        self.assertFramesFlow(s)
        self.assertEqual(s.sounds_played(), [])


# Two monitors of different sizes side by side on one X screen, the left one lower down, each
# with a picture of its own (rectangles relative to its top-left corner).
SIDE_BY_SIDE_SCREEN = (3200, 1200)
PICTURES = {
    "DP-1": PATCHES,
    "HDMI-1": ["0,0,1280,1024,204060", "0,0,200,1024,E0A010", "1000,0,280,500,10C0F0",
               "300,800,700,224,F02080", "500,0,300,150,0A0A0A", "1180,900,100,124,FFFFFF"],
}


class Controllers(HalovaneTestCase):
    """The other controllers: DDP and WLED to a UDP listener, Adalight and AWA on a
    pseudo-terminal, a receiver that is not there at first, and a serial controller that is
    unplugged and plugged in again behind the same name."""

    LEDS = 100

    def udp_session(self, controller, by_setting):
        s = self.session()
        general = {"LedCount": self.LEDS}
        args = ()
        if by_setting:
            general["Controller"] = controller
        else:
            args = ("--port", controller)
        s.write("config.txt", config_text(42, general))
        s.start(ARGS.halovane, *args)
        self.assertStartsHidden(s, "window minimized at start")
        return s

    def test_ddp_and_wled_strips_show_the_painted_zones_on_every_led(self):
        for kind, by_setting in (("ddp", False), ("wled", True)):
            with self.subTest(kind=kind):
                listener = UdpListener()
                self.addCleanup(listener.close)
                s = self.udp_session("%s:127.0.0.1:%d" % (kind, listener.port), by_setting)
                expected = spread_leds(s.oracle_frame(42, (1920, 1080)), self.LEDS)
                s.paint(ARGS.painter, PATCHES)
                self.assertTrue(wait_for(lambda: expected in listener.strips(kind, self.LEDS, 1),
                                         STEP_TIMEOUT), s.trace()[-5:])
                s.ask_to_close(s.main_window())
                self.assertEndsCleanly(s)

    def test_a_receiver_that_is_not_there_is_told_once_and_gets_frames_once_it_is(self):
        probe = UdpListener()
        port = probe.port
        probe.close()  # nothing listens there now: the system answers "connection refused"
        s = self.udp_session("ddp:127.0.0.1:%d" % port, False)
        tip = 'tray tip text="The LED controller does not answer: Connection refused"'
        self.assertTrue(s.wait_trace(tip), s.trace()[-5:])
        self.assertTrue(stays_false(lambda: not s.running(), 1.0))
        listener = UdpListener(port)
        self.addCleanup(listener.close)
        self.assertTrue(listener.strips("ddp", self.LEDS), "no frames once the receiver is there")
        self.assertTrue(s.running())
        self.assertEqual(s.trace_text().count(tip), 1)

    def test_adalight_and_awa_frames_on_a_pseudo_terminal(self):
        for kind in ("adalight", "awa"):
            with self.subTest(kind=kind):
                s = self.session()
                s.write("config.txt", config_text(42, {"LedCount": self.LEDS}))
                expected = spread_leds(s.oracle_frame(42, (1920, 1080)), self.LEDS)
                s.start(ARGS.halovane, "--port", "%s:%s" % (kind, s.open_port()))
                self.assertStartsHidden(s, "window minimized at start")
                s.paint(ARGS.painter, PATCHES)
                self.assertTrue(wait_for(lambda: expected in serial_strips(s.pty.data(), kind),
                                         STEP_TIMEOUT), s.trace()[-5:])
                if kind == "adalight":
                    self.assertEqual(s.pty.settings(), s.pty.CONTROLLER_SETTINGS)

    def test_a_controller_plugged_in_again_gets_frames_within_a_second_and_a_half(self):
        # The FTDI controller on the serial port named, and an Adalight one.
        for prefix in ("", "adalight:"):
            with self.subTest(controller=prefix or "ftdi"):
                self.check_plugged_in_again(prefix)

    def check_plugged_in_again(self, prefix):
        def frames(pty):
            data = pty.data()
            return serial_strips(data, "adalight") if prefix else split_frames(data, 43)
        s = self.session()
        name = os.path.join(s.folder, "ttyLeds")
        os.symlink(s.open_port(), name)
        s.write("config.txt", config_text(42, {"LedCount": 20, "Reconnect": 1,
                                                "Controller": prefix + name}))
        s.start(ARGS.halovane)
        self.assertStartsHidden(s, "window minimized at start")
        self.assertTrue(wait_for(lambda: frames(s.pty), STEP_TIMEOUT))
        s.pty.close_master()  # unplugged
        self.assertTrue(s.wait_trace('tray tip text="Waiting for the LED controller"'),
                        s.trace()[-5:])
        self.assertTrue(stays_false(lambda: not s.running(), 1.0))
        old = s.pty
        self.addCleanup(old.close)
        s.pty = Pty()  # plugged in again: a new terminal behind the same name
        os.symlink(s.pty.path, name + ".new")
        os.replace(name + ".new", name)
        # A new device behind the name is opened at once: well before the next timed retry.
        self.assertTrue(wait_for(lambda: frames(s.pty), 1.5), s.trace()[-5:])
        self.assertTrue(s.wait_trace('tray tip text=""'))
        self.assertFalse(any(line.startswith("box ") for line in s.trace()), s.trace())
        s.ask_to_close(s.main_window())
        self.assertEndsCleanly(s)

# A 2.39:1 film on the 1920 x 1080 screen: 800 rows of picture between black bars of 140.
FILM_BAR = 140
FILM = ["0,140,1920,300,C08040", "0,440,1920,200,2050E0", "0,640,1920,300,30D070",
        "150,140,300,800,FFFFFF", "1700,240,220,300,FF0000"]
NEUTRAL = {"Threshold": 0, "Brightness": 0, "Saturation": 0, "Hue_Red": 128, "Hue_Green": 128,
           "Hue_Blue": 128, "TimerFrame": 20}


def moved_up(patch, rows):
    x, y, w, h, rgb = patch.split(",")
    return ",".join((x, str(int(y) - rows), w, h, rgb))


class Light(HalovaneTestCase):
    """The light's settings on the real program: a letterboxed film followed within a second and
    a half, and smoothing that rises steadily to a step and jumps with a cut."""

    def test_a_letterboxed_film_lights_the_top_and_bottom_zones_within_a_second_and_a_half(self):
        s = self.session()
        general = {"BlackBorders": 1}
        # The core's frame for the picture inside the bars, as for a whole screen of its size.
        expected = s.oracle_frame(42, (1920, 1080 - 2 * FILM_BAR), general,
                                  [moved_up(p, FILM_BAR) for p in FILM])
        s.start_halovane(42, general)
        self.assertStartsHidden(s, "window minimized at start")
        s.paint(ARGS.painter, FILM)
        painted = len(s.frames())
        self.assertTrue(wait_for(lambda: expected in s.frames()[painted:], 1.5),
                        "no frame of the picture inside the bars within 1.5 s; last frames: %s"
                        % [f.hex() for f in s.frames()[-2:]])
        self.assertFramesBecome(s, expected)

    def test_with_smoothing_a_step_rises_steadily_and_a_cut_jumps(self):
        s = self.session()
        s.start_halovane(42, dict(NEUTRAL, Smoothing=300))
        self.assertStartsHidden(s, "window minimized at start")
        painter = s.paint(ARGS.painter, ["0,0,1920,1080,202020"])
        grey = bytes([0xFF] + [0x20] * 42)
        self.assertFramesBecome(s, grey)

        def fill(rect, rgb):
            painter.stdin.write(("fill %s %s\n" % (rect, rgb)).encode())
            painter.stdin.flush()
            self.assertEqual(painter.stdout.readline().decode().strip(), "filled")

        # A step in one zone (slot 1, the lowest quarter of the right edge): the others stay.
        # Its frame once it has arrived is the core's for the new picture.
        general = dict(NEUTRAL, Smoothing=300)
        stepped = s.oracle_frame(42, (1920, 1080), general,
                                 ["0,0,1920,1080,202020", "1727,809,193,271,C8C8C8"])
        self.assertEqual(stepped[4:], grey[4:])
        before = len(s.frames())
        fill("1727 809 193 271", "C8C8C8")
        self.assertTrue(wait_for(lambda: s.frames()[-1] == stepped, STEP_TIMEOUT),
                        "the zone did not reach %s: %s" % (stepped.hex(), s.frames()[-1].hex()))
        reds = [f[1] for f in s.frames()[before:]]
        self.assertEqual(reds, sorted(reds), "the zone went back on its way up: %s" % reds)
        self.assertGreater(len(set(reds)), 5, "the step was not smoothed: %s" % reds)
        self.assertTrue(all(f[4:] == grey[4:] for f in s.frames()[before:]))

        # A cut: every zone changes by 64 or more; the first frame that differs has them all.
        settled = s.frames()[-1]
        before = len(s.frames())
        fill("0 0 1920 1080", "E0E0E0")
        first = wait_for(lambda: next((f for f in s.frames()[before:] if f != settled), None),
                         STEP_TIMEOUT)
        self.assertEqual(first, bytes([0xFF] + [0xE0] * 42),
                         "the first frame after the cut: %s" % (first.hex() if first else None))


def side_by_side(primary):
    """DP-1 (1920x1080) on the left, HDMI-1 (1280x1024) on the right, `primary` marked."""
    return [("DP-1", 0, 120, 1920, 1080, primary == "DP-1"),
            ("HDMI-1", 1920, 0, 1280, 1024, primary == "HDMI-1")]


# TIOCGEXCL: whether a terminal is in exclusive mode.
_TIOCGEXCL = 0x80045440


class Monitors(HalovaneTestCase):
    """Two RandR monitors on one X screen: the zones lie on the primary or on the one --monitor
    names, an unknown name is refused, the chosen monitor going away stops the frames, and the X
    server going away ends the program cleanly."""

    def monitor_session(self, primary, args=(), channels=42):
        s = self.session(SIDE_BY_SIDE_SCREEN)
        monitors = side_by_side(primary)
        s.define_monitors(monitors)
        s.start_halovane(channels, args=args)
        self.assertStartsHidden(s, "window minimized at start")
        return s, monitors

    def test_zones_lie_on_the_primary_or_on_the_monitor_named(self):
        cases = [
            # name, primary, options, the monitor read
            ("primary on the left", "DP-1", (), "DP-1"),
            ("primary on the right", "HDMI-1", (), "HDMI-1"),
            ("--monitor NAME the other one", "DP-1", ("--monitor", "HDMI-1"), "HDMI-1"),
            ("--monitor=NAME the other one", "HDMI-1", ("--monitor=DP-1",), "DP-1"),
        ]
        for name, primary, args, shown in cases:
            with self.subTest(name):
                s, monitors = self.monitor_session(primary, args)
                size = next(m[3:5] for m in monitors if m[0] == shown)
                expected = s.oracle_frame(42, size, patches=PICTURES[shown])
                s.paint(ARGS.painter, monitor_patches(monitors, PICTURES))
                self.assertFramesBecome(s, expected)

    def test_an_unknown_monitor_name_lists_the_names_and_ends(self):
        s = self.session(SIDE_BY_SIDE_SCREEN)
        s.define_monitors(side_by_side("DP-1"))
        s.start_halovane(42, args=("--monitor", "DP-2"))
        text = 'There is no monitor named "DP-2". Monitors: DP-1, HDMI-1.'
        self.assertTrue(s.wait_box("Error", text, STARTUP_TIMEOUT), s.trace())
        self.assertTrue(s.close_box("Error"))
        self.assertTrue(s.wait_exit(), s.trace())
        self.assertEqual(s.process.returncode, 2, s.output())
        self.assertEqual(s.pty.data(), b"")
        self.assertEqual(s.sounds_played(), [])

    def test_the_chosen_monitor_removed_stops_the_frames_with_a_box_naming_it(self):
        s, monitors = self.monitor_session("DP-1", ("--monitor", "HDMI-1"))
        s.paint(ARGS.painter, monitor_patches(monitors, PICTURES))
        self.assertFramesFlow(s)
        # Another monitor going away, or coming, changes nothing.
        code, out = s.x("xrandr", "--delmonitor", "DP-1")
        self.assertEqual(code, 0, out)
        self.assertFramesFlow(s)
        code, out = s.x("xrandr", "--delmonitor", "HDMI-1")
        self.assertEqual(code, 0, out)
        self.assertTrue(s.wait_box(TITLE, "The monitor HDMI-1 was disconnected."),
                        s.trace()[-10:])
        self.assertFramesStopped(s)
        self.assertTrue(s.running())
        self.assertTrue(s.close_box(TITLE))
        # Told once; no frames come back.
        stopped = len(s.pty.data())
        self.assertTrue(stays_false(lambda: len(s.pty.data()) != stopped, 1.0), "frames came back")
        self.assertEqual(s.trace_text().count("was disconnected"), 1)

    def test_the_x_server_ending_ends_the_program_cleanly_and_frees_the_port(self):
        s, monitors = self.monitor_session("DP-1")
        self.assertFramesFlow(s)
        before = s.output()
        s.xserver.process.kill()
        self.assertTrue(s.wait_exit(), "the program did not end: %s" % s.trace()[-5:])
        # Ended by itself (no signal, no core dump), with a failure code and one line.
        self.assertEqual(s.process.returncode, 1, s.output())
        said = s.output()[len(before):]
        self.assertEqual(said, "halovane: the connection to the X display %s was lost; "
                         "ending.\n" % s.xserver.display)
        self.assertEqual(s.trace()[-1], "exit")
        # The port was closed: its exclusive mode lifted (the test still holds the terminal, so
        # a port left open at the end would keep it), and it opens again.
        fd = os.open(s.pty.path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            exclusive = struct.unpack("i", fcntl.ioctl(fd, _TIOCGEXCL, b"\0" * 4))[0]
            self.assertEqual(exclusive, 0)
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        finally:
            os.close(fd)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("halovane", "resources", "sample-config", "painter", "oracle"):
        parser.add_argument("--" + name, required=True)
    ARGS, rest = parser.parse_known_args()
    # The programs run in folders of their own: every path given is made absolute.
    for name, value in vars(ARGS).items():
        if value is not None:
            setattr(ARGS, name, os.path.abspath(value))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
