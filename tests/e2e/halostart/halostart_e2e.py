#!/usr/bin/env python3
"""Halostart end to end, under wine on the virtual display.

Each test copies Halostart.exe and the stand-ins for its two outside programs into a fresh
folder and runs the launcher there, as a user would run the kit. The stand-ins log what happens
to them (start, the title of their window, every show and hide, every close request, their end)
to one file; the launcher is driven from outside with halo_winmsg.exe, which posts window
messages the way the taskbar, the power manager or a mouse click would.

A stand-in that receives a close request normally ends at once, so a second request to the same
window would reach nobody and could not be seen. The tests therefore run the stand-ins with
HALO_STANDIN_APP_LINGER_MS: they log each close request and end that long after the last one.
The launcher posts its second pair of requests when its window is destroyed, and wine without a
window manager takes up to 2 seconds to take down a minimised window, so the linger time is
well above that.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None

DAEMON = "boblightd.exe"
GETPIXEL = "boblight-getpixel.exe"
LAUNCHER_CLASS = "HalostartMainWindow"
LAUNCHER_TITLE = "http://halovane.example.org/"
BUTTON1_ID = "102"
WM_POWERBROADCAST = "WM_POWERBROADCAST"

# How long a stand-in stays after its last close request.
LINGER_MS = 6000
# Generous limits: wine may have to set up its prefix first, and every StartApp takes 4 seconds.
FIRST_START_TIMEOUT = 120
STEP_TIMEOUT = 45
TOOL_TIMEOUT = 60


def windows_path(path):
    """The wine path of a Unix path (wine maps the Unix root to drive Z:)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Session:
    """One run of the launcher in its own folder, with the stand-ins' log."""

    def __init__(self, programs):
        self.folder = tempfile.mkdtemp(prefix="halostart-e2e-")
        self.log_path = os.path.join(self.folder, "standins.log")
        self.output_path = os.path.join(self.folder, "launcher-output.txt")
        shutil.copy(ARGS.launcher, os.path.join(self.folder, "Halostart.exe"))
        for program in programs:
            source = ARGS.daemon if program == DAEMON else ARGS.getpixel
            shutil.copy(source, os.path.join(self.folder, program))
        self.env = dict(os.environ)
        self.env["HALO_STANDIN_APP_LOG"] = windows_path(self.log_path)
        self.env["HALO_STANDIN_APP_LINGER_MS"] = str(LINGER_MS)
        # Whatever goes wrong, a stand-in ends by itself after this.
        self.env["HALO_STANDIN_APP_MAX_MS"] = "180000"
        self.launcher = None

    def title_of(self, program):
        return windows_path(os.path.join(self.folder, program))

    def start(self):
        with open(self.output_path, "wb") as output:
            self.launcher = subprocess.Popen(
                [ARGS.wine_run, "Halostart.exe"], cwd=self.folder, env=self.env,
                stdout=output, stderr=subprocess.STDOUT, start_new_session=True)

    def events(self):
        """The stand-ins' log as (event, program, rest) tuples."""
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as log:
                lines = log.read().splitlines()
        except FileNotFoundError:
            return []
        events = []
        for line in lines:
            parts = line.split(" ", 2)
            while len(parts) < 3:
                parts.append("")
            events.append(tuple(parts))
        return events

    def count(self, event, program):
        return sum(1 for e in self.events() if e[0] == event and e[1] == program)

    def wait_for(self, what, condition, timeout=STEP_TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.1)
        raise AssertionError(f"timed out waiting for {what}\n{self.describe()}")

    def wait_for_count(self, event, program, count, timeout=STEP_TIMEOUT):
        self.wait_for(f"{count} x '{event} {program}'",
                      lambda: self.count(event, program) >= count, timeout)

    def winmsg(self, *arguments, check=True):
        """Runs halo_winmsg.exe; returns its standard output."""
        result = subprocess.run(
            [ARGS.wine_run, ARGS.winmsg, *arguments], env=self.env, cwd=self.folder,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TOOL_TIMEOUT)
        if check and result.returncode != 0:
            raise AssertionError(
                f"halo_winmsg {' '.join(arguments)} failed ({result.returncode}): "
                f"{result.stderr.decode(errors='replace')}\n{self.describe()}")
        return result.stdout.decode("utf-8", errors="replace").strip()

    def post_to_launcher(self, *message):
        self.winmsg("--class", LAUNCHER_CLASS, "--title", LAUNCHER_TITLE, "--timeout", "20000",
                    "post", *message)

    def window_state(self, title):
        """The query line of the top-level window with this title, as a dict."""
        line = self.winmsg("--title", title, "--timeout", "20000", "query")
        state = {}
        for field in line.split(" "):
            key, _, value = field.partition("=")
            state[key] = value
        return state

    def launcher_minimised(self):
        state = self.window_state(LAUNCHER_TITLE)
        return (state["class"], state["visible"], state["iconic"]) == (LAUNCHER_CLASS, "1", "1")

    def wait_for_launcher_exit(self, timeout=STEP_TIMEOUT):
        try:
            return self.launcher.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the launcher did not end\n{self.describe()}") from None

    def describe(self):
        try:
            with open(self.output_path, encoding="utf-8", errors="replace") as output:
                launcher_output = output.read()
        except FileNotFoundError:
            launcher_output = ""
        log = "\n".join(" ".join(e).rstrip() for e in self.events())
        return f"stand-in log:\n{log}\nlauncher output:\n{launcher_output}"

    def close(self):
        """Ends whatever this session started that is still running, and removes the folder."""
        if self.launcher is not None and self.launcher.poll() is None:
            try:
                self.winmsg("--class", LAUNCHER_CLASS, "--title", LAUNCHER_TITLE, "--timeout",
                            "0", "post", "WM_CLOSE", check=False)
                self.launcher.wait(timeout=15)
            except subprocess.TimeoutExpired:
                os.killpg(self.launcher.pid, signal.SIGKILL)
                self.launcher.wait(timeout=15)
        # Whatever is still up from this session (stand-ins) runs in this session's folder.
        folder = os.path.realpath(self.folder)
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                if os.readlink(f"/proc/{pid}/cwd") == folder:
                    os.kill(int(pid), signal.SIGKILL)
            except OSError:
                pass
        shutil.rmtree(self.folder, ignore_errors=True)


def starts(events):
    """The (program, pid) of every start in the log, in order."""
    return [(e[1], e[2]) for e in events if e[0] == "start"]


class HalostartTest(unittest.TestCase):
    def session(self, programs):
        session = Session(programs)
        self.addCleanup(session.close)
        return session

    def assert_started_and_hidden_in_order(self, session, events):
        """Both programs started, the second only after the first's window was hidden."""
        seen = [(e[0], e[1]) for e in events if e[0] in ("start", "hide")]
        self.assertEqual(seen, [("start", DAEMON), ("hide", DAEMON), ("start", GETPIXEL),
                                ("hide", GETPIXEL)], session.describe())

    def test_start_suspend_resume_and_button1(self):
        session = self.session([DAEMON, GETPIXEL])
        session.start()

        # Start: both programs run with their windows hidden; the launcher is minimised.
        session.wait_for_count("hide", GETPIXEL, 1, FIRST_START_TIMEOUT)
        first = session.events()
        self.assert_started_and_hidden_in_order(session, first)
        titles = {e[1]: e[2] for e in first if e[0] == "title"}
        self.assertEqual(titles, {p: session.title_of(p) for p in (DAEMON, GETPIXEL)})
        for program in (DAEMON, GETPIXEL):
            self.assertEqual(session.window_state(session.title_of(program))["visible"], "0")
        # The launcher minimises itself once its create event (StartApp) has returned.
        session.wait_for("the launcher minimised to its taskbar button",
                         session.launcher_minimised)

        # An automatic resume (18) does nothing; a suspend (4) asks both to close. The messages
        # are handled in order, so once the close requests are in, 18 has been handled as well.
        session.post_to_launcher(WM_POWERBROADCAST, "18")
        session.post_to_launcher(WM_POWERBROADCAST, "4")
        session.wait_for_count("end", DAEMON, 1)
        session.wait_for_count("end", GETPIXEL, 1)
        after_suspend = session.events()
        self.assertEqual(len(starts(after_suspend)), 2, session.describe())
        for program in (DAEMON, GETPIXEL):
            self.assertEqual(session.count("close", program), 1, session.describe())
        self.assertEqual(session.launcher.poll(), None, "the launcher keeps running")

        # Resume (7): both are started again, in order, and hidden.
        session.post_to_launcher(WM_POWERBROADCAST, "7")
        session.wait_for_count("hide", GETPIXEL, 2)
        after_resume = session.events()[len(after_suspend):]
        self.assert_started_and_hidden_in_order(session, after_resume)
        self.assertNotEqual(starts(after_resume), starts(first), "new processes")

        # Button1: both asked to close twice (at once and when the window is destroyed), and the
        # launcher ends.
        session.winmsg("--class", LAUNCHER_CLASS, "--title", LAUNCHER_TITLE, "--child-id",
                       BUTTON1_ID, "--timeout", "20000", "post", "BM_CLICK")
        self.assertEqual(session.wait_for_launcher_exit(), 0)
        session.wait_for_count("end", DAEMON, 2)
        session.wait_for_count("end", GETPIXEL, 2)
        after_button = session.events()[len(after_suspend):]
        for program in (DAEMON, GETPIXEL):
            closes = [e for e in after_button if e[0] == "close" and e[1] == program]
            self.assertEqual(len(closes), 2, session.describe())

    def test_missing_daemon_and_closing_from_the_taskbar(self):
        session = self.session([GETPIXEL])
        session.start()

        # No boblightd.exe: nothing is found for it and the launcher goes on to the other one.
        session.wait_for_count("hide", GETPIXEL, 1, FIRST_START_TIMEOUT)
        events = session.events()
        self.assertEqual([(e[0], e[1]) for e in events if e[0] in ("start", "hide")],
                         [("start", GETPIXEL), ("hide", GETPIXEL)], session.describe())

        # Closed as from its taskbar button: the destroy event asks the program to close once.
        session.post_to_launcher("WM_CLOSE")
        self.assertEqual(session.wait_for_launcher_exit(), 0)
        session.wait_for_count("end", GETPIXEL, 1)
        self.assertEqual(session.count("close", GETPIXEL), 1, session.describe())
        self.assertEqual(session.count("start", DAEMON), 0)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--daemon", required=True)
    parser.add_argument("--getpixel", required=True)
    parser.add_argument("--winmsg", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
