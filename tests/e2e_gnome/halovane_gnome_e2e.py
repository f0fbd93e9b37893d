#!/usr/bin/python3
"""halovane end to end on a real GNOME desktop: headless mutter with a virtual monitor, the
real desktop portal and its GNOME backend, pipewire and wireplumber (gnome_session.py), all as
the unprivileged user the test becomes. halovane reads the screen through the portal's screen
cast, as on Ubuntu's or Fedora's default desktop, and writes to a pseudo-terminal (--port).

The monitor shows exact rectangles painted by tools/scene_painter_wayland; every frame must
equal what frame_oracle computes for the same rectangles with the same settings. The portal's
consent dialog is answered through AT-SPI as a person would; the other cases seed the
permission store with the consent instead. halovane's own window and tray icon live on a
private Xvfb with trayer (Qt's xcb platform), where the tray menu is used as a person would.

Run as root (CTest, CI) the test re-runs itself as the user "halotest"; it exits with 77 when
the desktop cannot start here."""

import argparse
import os
import sys
import time
import unittest
import uuid

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e_linux", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import gnome_session  # noqa: E402
from gnome_session import GnomeSession, Painter  # noqa: E402
from linux_session import (STEP_TIMEOUT, Session, SessionTestCase, split_frames,  # noqa: E402
                           wait_for)
import e2e_scene as scene  # noqa: E402

ARGS = None
CHANNELS = 42
# The monitor's picture: colours that differ from zone to zone, one channel at full strength.
PICTURE = [
    (0, 0, 1.0, 1.0, (0x20, 0x30, 0x40)),
    (0.0, 0.0, 0.5, 1.0, (0xC0, 0x80, 0x40)),
    (0.5, 0.0, 0.5, 0.5, (0x20, 0x50, 0xE0)),
    (0.0, 0.65, 1.0, 0.35, (0x30, 0xD0, 0x70)),
    (0.08, 0.0, 0.15, 1.0, (0xFF, 0xFF, 0xFF)),
    (0.88, 0.1, 0.12, 0.3, (0xFF, 0x00, 0x00)),
]
# A rectangle inside the sample layout's "Right" zone (its right edge, 90-100 % across and
# 30-70 % down), in fractions of the monitor.
IN_RIGHT_ZONE = (0.93, 0.45, 0.04, 0.1)
# What mutter logs when the cast's consumer holds every buffer it could draw into.
DROPPED_FRAME = "Couldn't dequeue a buffer"


def start_desktop(size):
    """Plain mutter, or with HALO_GNOME_SHELL=1 gnome-shell, which now and then hangs at start
    on a machine without a GPU: it gets three tries."""
    if os.environ.get("HALO_GNOME_SHELL") != "1":
        return GnomeSession(size)
    for attempt in range(3):
        try:
            return GnomeSession(size, shell=True)
        except RuntimeError as error:
            print("gnome-shell did not start (try %d): %s" % (attempt + 1, error),
                  file=sys.stderr)
    raise RuntimeError("gnome-shell did not start in three tries")


def config_text():
    return scene.config_text(ARGS.sample_config, CHANNELS)


class GnomeRun(Session):
    """One halovane run on the desktop: its folder, Xvfb with its window and tray, its port."""

    def __init__(self, gnome):
        super().__init__("halovane-gnome-e2e-", screen=(1024, 768))
        self.gnome = gnome
        self.copy(ARGS.resources, "resource")
        self.write("config.txt", config_text())
        # The desktop's session bus, compositor and runtime folder (where the compositor's
        # socket is); Qt itself draws on the private X server.
        for name in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                     "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP"):
            self.env[name] = gnome.env[name]
        self.env["QT_QPA_PLATFORM"] = "xcb"

    def start_halovane(self):
        return self.start(ARGS.halovane, "--port", self.open_port())

    def frames(self):
        return split_frames(self.pty.data(), CHANNELS + 1)

    def frame_count(self):
        return len(self.pty.data()) // (CHANNELS + 1)

    def oracle_frame(self, patches):
        return scene.oracle_frame([ARGS.oracle, "--pixels", "bgrx32"],
                                  os.path.join(self.folder, "oracle"), self.gnome.size, patches,
                                  config_text())

    def boxes(self):
        return [line for line in self.trace() if line.startswith("box caption=")]

    def seed_consent(self):
        """The consent a person gave earlier: in the permission store, and its token in the
        settings folder, so that halovane starts without the dialog."""
        token = str(uuid.uuid4())
        self.gnome.seed_permission(token)
        self.write("portal_restore_token", token + "\n")
        return token


class GnomeTestCase(SessionTestCase):
    """A desktop for the whole class, a painter on it, and a run per test."""

    SIZE = (1920, 1080)

    @classmethod
    def setUpClass(cls):
        cls.gnome = start_desktop(cls.SIZE)
        try:
            cls.painter = Painter(ARGS.painter, cls.gnome)
        except BaseException:
            cls.gnome.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.painter.close()
        cls.gnome.close()
        if cls.gnome.left_behind:
            raise AssertionError("bus daemons outlived the desktop: "
                                 + ", ".join(cls.gnome.left_behind))

    def setUp(self):
        super().setUp()
        self.patches = []
        self.paint(PICTURE)

    def run_halovane(self, consent=True):
        run = self.keep_session(GnomeRun(self.gnome))
        if consent:
            run.seed_consent()
        run.start_halovane()
        return run

    def paint(self, rectangles):
        """Paints rectangles given in fractions of the monitor; keeps them as the oracle's
        patches."""
        width, height = self.gnome.size
        for fx, fy, fw, fh, colour in rectangles:
            x, y = int(fx * width), int(fy * height)
            w, h = int(fw * width), int(fh * height)
            self.painter.fill(x, y, w, h, colour)
            self.patches.append("%d,%d,%d,%d,%02X%02X%02X" % ((x, y, w, h) + tuple(colour)))

    def assert_frames_follow(self, run, timeout=STEP_TIMEOUT, after=0):
        """Waits until the frames equal the oracle's for the picture painted; from the first
        such frame on (and at least five), every frame must equal it. The seconds it took."""
        expected = run.oracle_frame(self.patches)
        started = time.monotonic()

        def matching():
            frames = run.frames()[after:]
            first = next((i for i, f in enumerate(frames) if f == expected), None)
            return first is not None and len(frames) - first >= 5 and (first, frames)
        found = wait_for(matching, timeout)
        if not found:
            frames = run.frames()
            self.fail("no frame equals the oracle's %s; last frames %s\n%s" % (
                expected.hex(), [f.hex() for f in frames[-2:]], run.output()[-3000:]))
        first, frames = found
        self.assertEqual({f.hex() for f in frames[first:]}, {expected.hex()})
        self.assertTrue(run.running(), run.output())
        self.assert_no_black_frame(run)
        return time.monotonic() - started

    def assert_no_black_frame(self, run):
        """No frame of the run so far is all black: the screen never is, so such a frame would
        carry colours that were never on it (a cast's ticks before its first picture, at start,
        after a PipeWire restart, a wake or Share the screen again)."""
        black = [i for i, frame in enumerate(run.frames()) if not any(frame[1:])]
        self.assertEqual(black, [], "all-black frames among %d\n%s" % (
            run.frame_count(), run.output()[-2000:]))

    def assert_frames_stop(self, run):
        def settled():
            # No frame for 0.3 s: the count then.
            count = run.frame_count()
            time.sleep(0.3)
            return count == run.frame_count() and count
        count = wait_for(settled, STEP_TIMEOUT)
        self.assertTrue(count, "the frames went on")
        time.sleep(1)
        self.assertEqual(run.frame_count(), count, "frames were sent while no cast ran")


class FirstStart(GnomeTestCase):
    """The person is asked once; the next start restores the consent without a dialog."""

    def test_the_first_start_asks_and_the_second_restores_without_a_dialog(self):
        run = self.run_halovane(consent=False)
        self.assertTrue(gnome_session.answer_share_dialog(self.gnome),
                        "no screen-share dialog came\n" + run.output())
        self.assert_frames_follow(run)
        token_file = os.path.join(run.folder, "portal_restore_token")
        self.assertTrue(os.path.exists(token_file), run.output())
        self.assertEqual(os.stat(token_file).st_mode & 0o777, 0o600)
        with open(token_file) as kept:
            first_token = kept.read().strip()

        run.close()  # halovane ends; its folder goes on
        second = self.keep_session(GnomeRun(self.gnome))
        second.write("portal_restore_token", first_token + "\n")
        second.start_halovane()
        # Within 2 s of the start: no dialog could have been answered meanwhile.
        seconds = self.assert_frames_follow(second, timeout=2)
        self.assertLess(seconds, 2)
        self.assertFalse(gnome_session.share_dialog_shown(self.gnome))
        self.assertEqual(second.boxes(), [])


class FirstStart4K(FirstStart):
    SIZE = (3840, 2160)


class Pictures(GnomeTestCase):
    def test_a_still_screen_sends_the_same_exact_frame_on_every_tick(self):
        run = self.run_halovane()
        self.assert_frames_follow(run)
        count = run.frame_count()
        time.sleep(1)
        # A tick every 20 ms although GNOME sends no new buffer for a still screen.
        self.assertGreater(run.frame_count() - count, 20)
        self.assert_frames_follow(run, after=count)

    def test_a_change_in_one_zone_then_in_all_is_followed(self):
        run = self.run_halovane()
        self.assert_frames_follow(run)
        self.paint([IN_RIGHT_ZONE + ((0x00, 0xFF, 0x00),)])
        self.assert_frames_follow(run, after=run.frame_count())
        self.paint([(0, 0, 1.0, 1.0, (0x80, 0x10, 0xA0))])
        self.assert_frames_follow(run, after=run.frame_count())

    def test_the_pointer_never_colours_a_zone(self):
        run = self.run_halovane()
        self.assert_frames_follow(run)
        count = run.frame_count()
        width, height = self.gnome.size
        # Over the right edge's zones and back, in steps a mouse makes.
        for _ in range(20):
            self.gnome.move_pointer(width / 20, height / 40)
            time.sleep(0.02)
        for _ in range(20):
            self.gnome.move_pointer(-width / 20, -height / 40)
            time.sleep(0.02)
        time.sleep(0.3)
        self.assert_frames_follow(run, after=count)

    def test_a_scale_change_during_the_cast_keeps_the_zones_and_reads_within_the_buffers(self):
        run = self.run_halovane()
        self.assert_frames_follow(run)
        self.gnome.apply_monitor(scale=2.0)
        try:
            count = run.frame_count()
            self.assertTrue(wait_for(lambda: run.frame_count() > count + 25, STEP_TIMEOUT))
            self.assertTrue(run.running(), run.output())
        finally:
            self.gnome.apply_monitor(scale=1.0)
        self.painter.fill(0, 0, 1, 1, (0x20, 0x30, 0x40))  # the picture shown again
        self.assert_frames_follow(run, after=run.frame_count())
        self.assertEqual(run.boxes(), [])


class ComingBack(GnomeTestCase):
    """The lights come back by themselves after a PipeWire restart and after sleep; after the
    desktop stopped sharing, through "Share the screen again"."""

    def test_a_restarted_pipewire_brings_the_frames_back_within_3_s(self):
        run = self.run_halovane()
        self.assert_frames_follow(run)
        self.gnome.restart_pipewire(pause=0.3)
        restarted = time.monotonic()
        count = run.frame_count()
        self.assert_frames_follow(run, timeout=10, after=count)
        self.assertLess(time.monotonic() - restarted, 3 + 1.5,
                        "the frames came back late\n" + run.output())
        self.assertFalse(gnome_session.share_dialog_shown(self.gnome))
        self.assertEqual(run.boxes(), [])

    def start_with_logind(self):
        run = self.keep_session(GnomeRun(self.gnome))
        run.start_bus()
        run.seed_consent()
        run.start_halovane()
        self.assert_frames_follow(run)
        return run

    def test_a_cast_ended_in_sleep_comes_back_after_the_wake_without_a_dialog(self):
        run = self.start_with_logind()
        run.bus.prepare_for_sleep(True)
        self.assertTrue(run.wait_trace("timer off"))
        self.assertEqual(self.gnome.close_portal_sessions(), 1)
        self.assert_frames_stop(run)
        run.bus.prepare_for_sleep(False)
        self.assert_frames_follow(run, after=run.frame_count())
        self.assertFalse(gnome_session.share_dialog_shown(self.gnome))
        self.assertEqual(run.boxes(), [])

    def test_a_change_made_during_the_sleep_shows_in_the_first_frame_after_the_wake(self):
        run = self.start_with_logind()
        run.bus.prepare_for_sleep(True)
        self.assertTrue(run.wait_trace("timer off"))
        time.sleep(0.3)  # a frame written just before may still be on its way to the port
        asleep = run.frame_count()
        dropped = self.gnome.log("mutter").count(DROPPED_FRAME)
        # Changes during the sleep: the cast's buffers all go back to mutter, which never runs
        # short of one; the last change is the one the wake shows.
        for shade in (0x20, 0x40, 0x60, 0x80):
            self.paint([(0, 0, 1.0, 1.0, (shade, 0x10, 0xA0))])
            time.sleep(0.15)
        time.sleep(0.3)  # the desktop draws it and hands it to the cast meanwhile
        self.assertEqual(run.frame_count(), asleep, "frames were sent during the sleep")
        self.assertEqual(self.gnome.log("mutter").count(DROPPED_FRAME), dropped,
                         "mutter ran short of buffers during the sleep")
        run.bus.prepare_for_sleep(False)
        self.assertTrue(wait_for(lambda: run.frame_count() > asleep, STEP_TIMEOUT), run.output())
        self.assertEqual(run.frames()[asleep].hex(), run.oracle_frame(self.patches).hex(),
                         "the first frame after the wake\n" + run.output()[-2000:])
        self.assert_frames_follow(run, after=asleep)
        self.assertEqual(run.boxes(), [])

    def test_a_refused_token_after_the_wake_asks_once(self):
        run = self.start_with_logind()
        run.bus.prepare_for_sleep(True)
        self.assertEqual(self.gnome.close_portal_sessions(), 1)
        self.assertTrue(wait_for(lambda: not self.gnome.screencast_sessions(), STEP_TIMEOUT))
        # A token the desktop does not know (its permissions were reset meanwhile).
        run.write("portal_restore_token", str(uuid.uuid4()) + "\n")
        run.bus.prepare_for_sleep(False)
        self.assertTrue(gnome_session.answer_share_dialog(self.gnome),
                        "no dialog after the wake\n" + run.output())
        self.assert_frames_follow(run, after=run.frame_count())
        time.sleep(1)
        self.assertFalse(gnome_session.share_dialog_shown(self.gnome))
        self.assertEqual(run.boxes(), [])

    def test_stopped_sharing_says_so_once_and_share_again_brings_the_lights_back(self):
        run = self.keep_session(GnomeRun(self.gnome))
        run.start_tray()
        run.seed_consent()
        run.start_halovane()
        self.assert_frames_follow(run)
        self.assertEqual(self.gnome.close_portal_sessions(), 1)
        self.assertTrue(run.close_box("http://halovane.example.org/"), run.output())
        self.assertEqual(len(run.boxes()), 1, run.trace())
        self.assertIn("no longer shared", run.boxes()[0])
        self.assert_frames_stop(run)

        icons = wait_for(run.docked_icons, STEP_TIMEOUT)
        self.assertTrue(icons, "no icon in the tray")
        _, icon = icons[-1]
        self.choose_from_tray_menu(run, icon, "Share the screen again")
        self.assert_frames_follow(run, after=run.frame_count())
        self.assertFalse(gnome_session.share_dialog_shown(self.gnome))
        self.assertEqual(len(run.boxes()), 1, run.trace())

    def test_declined_at_the_first_start_share_again_asks_and_the_zones_follow(self):
        run = self.keep_session(GnomeRun(self.gnome))
        run.start_tray()
        run.start_halovane()
        self.assertTrue(gnome_session.answer_share_dialog(self.gnome, choose=False),
                        "no screen-share dialog came\n" + run.output())
        self.assertTrue(run.close_box("http://halovane.example.org/"), run.output())
        self.assertEqual(len(run.boxes()), 1, run.trace())
        time.sleep(1)
        self.assertEqual(run.frame_count(), 0, "frames were sent without a cast")

        icons = wait_for(run.docked_icons, STEP_TIMEOUT)
        self.assertTrue(icons, "no icon in the tray")
        _, icon = icons[-1]
        self.choose_from_tray_menu(run, icon, "Share the screen again")
        # Nothing was kept from the refusal: the desktop asks, once.
        self.assertTrue(gnome_session.answer_share_dialog(self.gnome),
                        "no dialog after Share the screen again\n" + run.output())
        # The zones are laid out for the monitor now shared: the frames equal the oracle's.
        self.assert_frames_follow(run)
        self.assertFalse(gnome_session.share_dialog_shown(self.gnome))
        self.assertEqual(len(run.boxes()), 1, run.trace())

    def choose_from_tray_menu(self, run, icon, item):
        """Opens the icon's menu with a right click and chooses `item` with the keyboard: the
        menu's entries are "Show", "Start at login", "Share the screen again" and "Quit"."""
        downs = {"Show": 1, "Start at login": 2, "Share the screen again": 3}[item]
        x, y = icon["x"] + icon["width"] // 2, icon["y"] + icon["height"] // 2
        run.x("xdotool", "mousemove", str(x), str(y), "click", "3")
        # The menu is an override-redirect popup that takes the keyboard once it is up.
        time.sleep(1)
        run.x("xdotool", "key", "--delay", "100", *(["Down"] * downs), "Return")


def main():
    global ARGS
    gnome_session.become_test_user()
    parser = argparse.ArgumentParser()
    parser.add_argument("--halovane", required=True)
    parser.add_argument("--resources", required=True)
    parser.add_argument("--sample-config", required=True)
    parser.add_argument("--oracle", required=True)
    parser.add_argument("--painter", required=True)
    ARGS, rest = parser.parse_known_args()
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
