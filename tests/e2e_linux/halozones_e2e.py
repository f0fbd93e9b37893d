#!/usr/bin/python3
"""halovane-zones end to end: the real zone editor on a private Xvfb server, driven with xdotool
as a user would. Editing: a zone dragged, another resized from a corner, arrow keys and Tab,
Ctrl+S; the saved config.txt differs from the old one in exactly the edited values (the old one
kept as config.txt.bak), and Halovane started on it sends the frames the frame oracle computes
for the new layout. Saving: a config.txt that is a symbolic link is saved through it (the target
written, the link kept, the .bak beside the target). Restart: a running Halovane, offered a
restart after the save, ends through its close path and comes back on the new layout with its
arguments, also when one of its boxes is open, and with its own environment. The LED test: the selected
zone's frame reaches a pseudo-terminal given with --port, that zone white and every other zone
off, and nothing more once it is switched off."""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from linux_session import (STARTUP_TIMEOUT, STEP_TIMEOUT, Session,  # noqa: E402
                           SessionTestCase, split_frames, stays_false, wait_for)
import e2e_scene as scene  # noqa: E402

ARGS = None
SCREEN = (1920, 1080)
# The scene without its dark patch at the bottom.
PATCHES = scene.PATCHES[:5]


def original_config():
    """The settings the editor opens: 42 channels and the scene's adjustments, then the kit's
    sample with its line ends made CR LF, so the test sees both kinds of line end kept."""
    with open(ARGS.sample_config, "rb") as sample:
        text = sample.read().decode("latin-1").replace("\r\n", "\n")
    return scene.config_text(ARGS.sample_config, 42, zones=False) + text.replace("\n", "\r\n")


def replaced(text, changes):
    """`text` with each "Key = old;" of `changes` turned into "Key = new;" (first occurrence)."""
    for key, old, new in changes:
        before = "%s = %d;" % (key, old)
        at = text.find(before)
        if at < 0:
            raise AssertionError("%s not in the sample" % before)
        text = text[:at] + "%s = %d;" % (key, new) + text[at + len(before):]
    return text


class EditorSession(Session):
    def __init__(self):
        super().__init__("halozones-e2e-", SCREEN)
        self.copy(ARGS.resources, "resource")  # Halovane's sounds, for its start on the file

    def start_editor(self, *args):
        return self.start(ARGS.editor, *args)

    def editor_window(self):
        windows = [w for w in self.find_windows("--name", "^Halovane zones")
                   if self.viewable(w)]
        return windows[0] if windows else None

    def wait_editor(self):
        window = wait_for(self.editor_window, STARTUP_TIMEOUT)
        if window is None:
            raise AssertionError("the editor's window did not come: " + self.output())
        return window

    def drag(self, start, end, steps=8):
        """Presses the left button at `start`, moves to `end` in steps, releases it there."""
        self.x("xdotool", "mousemove", "--sync", str(start[0]), str(start[1]), "mousedown", "1")
        for step in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * step // steps
            y = start[1] + (end[1] - start[1]) * step // steps
            self.x("xdotool", "mousemove", "--sync", str(x), str(y))
        self.x("xdotool", "mouseup", "1")

    def config(self, name="config.txt"):
        with open(os.path.join(self.folder, name), "rb") as config:
            return config.read().decode("latin-1")

    def oracle_frame(self, config_text):
        return scene.oracle_frame([ARGS.oracle, "--pixels", "bgrx32"],
                                  os.path.join(self.folder, "oracle"), SCREEN, PATCHES,
                                  config_text)


class EditorTestCase(SessionTestCase):
    def assertFramesBecome(self, s, expected_frame, since=0):
        """From the first frame after byte `since` that equals the oracle's, every frame does."""
        def matching():
            frames = split_frames(s.pty.data()[since:], 43)
            first = next((i for i, f in enumerate(frames) if f == expected_frame), None)
            return first is not None and len(frames) - first >= 5 and frames[first:]
        found = wait_for(matching, STEP_TIMEOUT)
        self.assertTrue(found, "no frame equals the oracle's %s; last: %s" % (
            expected_frame.hex(), [f.hex() for f in split_frames(s.pty.data()[since:], 43)[-2:]]))
        self.assertEqual({f.hex() for f in found}, {expected_frame.hex()})


class Editing(EditorTestCase):
    def test_drag_resize_keys_and_save_then_halovane_sends_the_new_layout(self):
        s = self.keep_session(EditorSession())
        original = original_config()
        s.write("config.txt", original)
        s.start_editor()
        window = s.wait_editor()
        # Right (90, 75, 10, 25 %) covers 1727..1918 x 810..1080: its body moves 10 % left and
        # 10 % up.
        s.drag((1822, 945), (1822 - 192, 945 - 108))
        # Top (10, 0, 27, 15 %) has its bottom-right corner at 709, 162: 5 % wider and higher.
        s.drag((708, 161), (708 + 96, 161 + 54))
        # Top stays selected: three steps right, two steps taller; Tab goes on to Bottom (the
        # next place in the frame), which goes up by one.
        s.keys(window, "Right", repeat=3)
        s.keys(window, "shift+Down", repeat=2)
        s.keys(window, "Tab", "Up")
        s.keys(window, "ctrl+s")
        expected = replaced(original, [
            ("Right_X", 90, 80), ("Right_Y", 75, 65), ("Top_X", 10, 13), ("Top_W", 27, 32),
            ("Top_H", 15, 22), ("Bottom_Y", 85, 84)])
        self.assertTrue(wait_for(lambda: s.config() == expected, STEP_TIMEOUT),
                        "saved:\n%s\noutput: %s" % (s.config(), s.output()))
        self.assertEqual(s.config("config.txt.bak"), original)
        s.keys(window, "ctrl+q")
        self.assertTrue(s.wait_exit(STEP_TIMEOUT), "the editor did not end")
        self.assertEqual(s.process.returncode, 0, s.output())

        # Halovane on the saved file sends what the core computes for the new layout.
        port = s.open_port()
        s.start(ARGS.halovane, "--port", port)
        self.assertTrue(s.wait_trace("window minimized at start", STARTUP_TIMEOUT), s.trace())
        s.paint(ARGS.painter, PATCHES)
        self.assertFramesBecome(s, s.oracle_frame(expected))


class Saving(EditorTestCase):
    def test_a_symlinked_config_is_saved_through_the_link(self):
        # A dotfiles setup: config.txt is a relative link to a file in another folder.
        s = self.keep_session(EditorSession())
        original = original_config()
        os.makedirs(os.path.join(s.folder, "dotfiles"))
        s.write(os.path.join("dotfiles", "halovane.txt"), original)
        os.symlink(os.path.join("dotfiles", "halovane.txt"), os.path.join(s.folder, "config.txt"))
        s.start_editor()
        window = s.wait_editor()
        s.drag((1822, 945), (1822 - 192, 945 - 108))  # Right, 10 % left and up
        s.keys(window, "ctrl+s")
        expected = replaced(original, [("Right_X", 90, 80), ("Right_Y", 75, 65)])
        self.assertTrue(wait_for(lambda: s.config(os.path.join("dotfiles", "halovane.txt"))
                                 == expected, STEP_TIMEOUT), s.output())
        self.assertTrue(os.path.islink(os.path.join(s.folder, "config.txt")))
        self.assertEqual(s.config(), expected)
        self.assertEqual(s.config(os.path.join("dotfiles", "halovane.txt.bak")), original)
        self.assertFalse(os.path.exists(os.path.join(s.folder, "config.txt.bak")))
        s.keys(window, "ctrl+q")
        self.assertTrue(s.wait_exit(STEP_TIMEOUT), "the editor did not end")


def halovanes_on(port):
    """The pids of the Halovane processes started with --port `port`."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                words = cmdline.read().split(b"\0")
            exe = os.readlink("/proc/%s/exe" % entry)
        except OSError:
            continue
        if exe == os.path.realpath(ARGS.halovane) and port.encode() in words:
            pids.append(int(entry))
    return pids


class Restart(EditorTestCase):
    def test_a_running_halovane_is_restarted_on_the_saved_layout(self):
        s = self.keep_session(EditorSession())
        original = original_config()
        s.write("config.txt", original)
        port = s.open_port()
        old = s.start_helper([ARGS.halovane, "--port", port])
        self.assertTrue(s.wait_trace("window minimized at start", STARTUP_TIMEOUT), s.trace())
        s.paint(ARGS.painter, PATCHES)
        self.assertFramesBecome(s, s.oracle_frame(original))
        s.start_editor()
        window = s.wait_editor()
        s.drag((1822, 945), (1822 - 192, 945 - 108))  # Right, 10 % left and up
        s.keys(window, "ctrl+s")
        expected = replaced(original, [("Right_X", 90, 80), ("Right_Y", 75, 65)])
        self.assertTrue(wait_for(lambda: s.config() == expected, STEP_TIMEOUT), s.output())
        # The question; Return answers Yes.
        question = wait_for(lambda: [w for w in s.find_windows("--name", "^Zone editor$")
                                     if s.viewable(w)], STEP_TIMEOUT)
        self.assertTrue(question, "no question about the restart: " + s.trace_text())
        sent = len(s.pty.data())
        s.keys(question[0], "Return")
        # The old Halovane ends through its close path: the close sound, a clean exit.
        try:
            old.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("the running Halovane was not ended")
        self.assertEqual(old.returncode, 0)
        self.assertIn("sound resource/close.wav ok", s.trace())
        new = wait_for(lambda: halovanes_on(port), STARTUP_TIMEOUT)
        self.assertTrue(new, "Halovane was not started again")
        self.addCleanup(lambda: [os.kill(pid, signal.SIGTERM) for pid in halovanes_on(port)])
        # The editor covers the screen, and the new Halovane's window lies above the painting:
        # with the editor gone the picture is painted again, above everything.
        s.keys(window, "ctrl+q")
        self.assertTrue(s.wait_exit(STEP_TIMEOUT), "the editor did not end")
        self.assertTrue(s.wait_trace("window minimized at start", STARTUP_TIMEOUT, count=2))
        s.paint(ARGS.painter, PATCHES)
        # Every frame is 43 bytes: the new Halovane's come after the old one's last whole frame.
        # The screen may have shown the picture already before this painter's window came up
        # over it: only the frames from the end of this painting on count.
        start = sent - sent % 43
        painted = len(s.pty.data())
        self.assertFramesBecome(s, s.oracle_frame(expected),
                                since=painted - (painted - start) % 43)


    def test_a_halovane_with_a_box_open_ends_and_comes_back_with_its_own_environment(self):
        s = self.keep_session(EditorSession())
        s.write("config.txt", original_config())
        # Its start shows a box, left open; its close path would show another.
        s.remove(os.path.join("resource", "start.wav"))
        s.remove(os.path.join("resource", "close.wav"))
        port = s.open_port()
        env = dict(s.env, HALO_E2E_OWN="halovane's own")
        old = s.start_helper([ARGS.halovane, "--port", port], env=env)
        self.assertTrue(s.wait_trace('box caption="Error" text="Problem playing sound file"',
                                     STARTUP_TIMEOUT),
                        s.trace())
        s.start_editor()
        window = s.wait_editor()
        s.drag((1822, 945), (1822 - 192, 945 - 108))
        s.keys(window, "ctrl+s")
        question = wait_for(lambda: [w for w in s.find_windows("--name", "^Zone editor$")
                                     if s.viewable(w)], STEP_TIMEOUT)
        self.assertTrue(question, "no question about the restart: " + s.trace_text())
        s.keys(question[0], "Return")
        try:
            old.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("Halovane with its box open was not ended: " + s.trace_text())
        new = wait_for(lambda: halovanes_on(port), STARTUP_TIMEOUT)
        self.assertTrue(new, "Halovane was not started again: " + s.trace_text())
        self.addCleanup(lambda: [os.kill(pid, signal.SIGTERM) for pid in halovanes_on(port)])
        with open("/proc/%d/environ" % new[0], "rb") as environ:
            words = environ.read().split(b"\0")
        self.assertIn(b"HALO_E2E_OWN=halovane's own", words)
        s.keys(window, "ctrl+q")
        self.assertTrue(s.wait_exit(STEP_TIMEOUT), "the editor did not end")


class LedTest(SessionTestCase):
    def test_the_selected_zone_is_lit_white_and_nothing_else(self):
        s = self.keep_session(EditorSession())
        s.write("config.txt", original_config())
        port = s.open_port()
        s.start_editor("--port", port)
        window = s.wait_editor()
        s.keys(window, "Tab", repeat=3)  # Top, the third place in the frame
        s.keys(window, "ctrl+t")
        lit = b"\xff" + b"\x00" * 6 + b"\xff" * 3 + b"\x00" * 33
        self.assertTrue(wait_for(lambda: lit in split_frames(s.pty.data(), 43), STEP_TIMEOUT),
                        "frames: %s; output %s" % (
                            [f.hex() for f in split_frames(s.pty.data(), 43)], s.output()))
        self.assertEqual(split_frames(s.pty.data(), 43)[-1], lit)
        # The next zone in the frame order lights instead.
        s.keys(window, "Tab")
        next_lit = b"\xff" + b"\x00" * 9 + b"\xff" * 3 + b"\x00" * 30
        self.assertTrue(wait_for(lambda: split_frames(s.pty.data(), 43)[-1] == next_lit,
                                 STEP_TIMEOUT))
        self.assertEqual(s.pty.settings(), s.pty.CONTROLLER_SETTINGS)
        # Switched off: nothing more is sent, also when the selection changes.
        s.keys(window, "ctrl+t")
        sent = len(s.pty.data())
        s.keys(window, "Tab")
        self.assertTrue(stays_false(lambda: len(s.pty.data()) != sent, 1.0))
        s.keys(window, "ctrl+q")
        self.assertTrue(s.wait_exit(STEP_TIMEOUT))
        self.assertEqual(len(s.pty.data()), sent)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--editor", required=True)
    parser.add_argument("--halovane", required=True)
    parser.add_argument("--resources", required=True)
    parser.add_argument("--sample-config", required=True)
    parser.add_argument("--painter", required=True)
    parser.add_argument("--oracle", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    if shutil.which("xdotool") is None:
        sys.exit("xdotool is needed")
    main()
