#!/usr/bin/python3
"""Takes the Linux screenshots of both windows in each language (linux-<program>-<language>.png
here): each program runs on a private Xvfb without a window manager, under the locale of the
language, and its window's client area is saved with ImageMagick's `import -window`.

    docs/screenshots/take_linux_screenshots.py --build build/linux

Halovane runs with the sample config.txt and is brought out of the tray with a click on its
icon; Tintcheck's sliders are set to red 255, green 128, blue 0."""

import argparse
import os
import re
import shutil
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e_linux", "support"))
from linux_session import STARTUP_TIMEOUT, STEP_TIMEOUT, Session, wait_for  # noqa: E402

LOCALES = {"en": "C.UTF-8", "ru": "ru_RU.UTF-8"}
HALOVANE_TITLE = "http://halovane.example.org/"
TINTCHECK_TITLE = "http://halovane.example.org/tintcheck"


def window_titled(session, title):
    windows = [w for w in session.find_windows("--name", "^%s$" % re.escape(title))
               if session.viewable(w)]
    return windows[0] if windows else None


def save(session, window, name):
    code, out = session.x("import", "-window", str(window), os.path.join(HERE, name))
    if code != 0:
        raise SystemExit("import failed: " + out)
    print("wrote", name)


def halovane(build, language):
    session = Session("halovane-shot-")
    try:
        session.env.update(LANG=LOCALES[language])
        session.copy(os.path.join(build, "bin", "resource"), "resource")
        shutil.copy(os.path.join(ROOT, "assets", "config.txt"),
                    os.path.join(session.folder, "config.txt"))
        session.start_tray()
        session.start(os.path.join(build, "bin", "halovane"), "--port", session.open_port())
        icons = wait_for(session.docked_icons, STARTUP_TIMEOUT)
        if not icons:
            raise SystemExit("no tray icon: " + session.output())
        _, icon = icons[-1]
        session.click(icon["x"] + icon["width"] // 2, icon["y"] + icon["height"] // 2)
        window = wait_for(lambda: window_titled(session, HALOVANE_TITLE), STEP_TIMEOUT)
        if window is None:
            raise SystemExit("the window did not show: " + session.output())
        session.wait_trace("sound resource/norm_win.wav ok")
        save(session, window, "linux-halovane-%s.png" % language)
    finally:
        session.close()


def tintcheck(build, language):
    session = Session("tintcheck-shot-")
    try:
        session.env.update(LANG=LOCALES[language])
        session.start(os.path.join(build, "bin", "tintcheck"), "--port", session.open_port())
        window = wait_for(lambda: window_titled(session, TINTCHECK_TITLE), STARTUP_TIMEOUT)
        if window is None:
            raise SystemExit("the window did not show: " + session.output())
        # Red (focused first) to its end, then green to 128.
        session.keys(window, "End")
        session.keys(window, "Tab")
        session.keys(window, "Right", repeat=128)
        wait_for(lambda: session.has_trace("swatch 0080ff") or None, STEP_TIMEOUT)
        save(session, window, "linux-tintcheck-%s.png" % language)
    finally:
        session.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "linux"))
    arguments = parser.parse_args()
    for language in LOCALES:
        halovane(arguments.build, language)
        tintcheck(arguments.build, language)


if __name__ == "__main__":
    main()
