#!/usr/bin/python3
"""Takes halovane_zones_linux.png (English) and halovane_zones_linux_ru.png (Russian) here: the
zone editor on a private 1920 x 1080 Xvfb without a window manager, over a screen painted in
known colours, with the sample config.txt in a long real settings folder
($XDG_CONFIG_HOME/halovane/config.txt), the zone Top1 selected (Tab seven times), moved one step
right and saved (Ctrl+S), so that the panel shows the path twice and the save message; the whole
display saved with ImageMagick's `import`. Each picture is checked to fit: the editor traces
whether every line of its panel shows whole, and the script fails when one is cut.

    docs/screenshots/take_zones_screenshot.py --build build/linux"""

import argparse
import os
import shutil
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e_linux", "support"))
from linux_session import STARTUP_TIMEOUT, STEP_TIMEOUT, Session, wait_for  # noqa: E402

# A desktop-like picture: a dark background, a bright window, a video in warm colours.
PATCHES = [
    "0,0,1920,1080,203040",
    "120,90,900,620,E8E8E8",
    "120,90,900,40,3070C0",
    "1000,300,820,480,C06020",
    "1100,380,300,240,F0C040",
    "0,1020,1920,60,101820",
]
# A user's settings folder as it is on a real system, long enough to wrap in the panel.
HOME = os.path.join("home", "alexandra.konstantinopolskaya")
SHOTS = [("C.UTF-8", "halovane_zones_linux.png"), ("ru_RU.UTF-8", "halovane_zones_linux_ru.png")]


def last_panel_line(session):
    lines = [line for line in session.trace() if line.startswith("zones panel ")]
    return lines[-1] if lines else ""


def take(build, language, name):
    session = Session("halozones-shot-")
    try:
        config_home = os.path.join(session.folder, HOME, ".config")
        os.makedirs(os.path.join(config_home, "halovane"))
        shutil.copy(os.path.join(ROOT, "assets", "config.txt"),
                    os.path.join(config_home, "halovane", "config.txt"))
        session.env.update(LANG=language, LC_ALL=language, XDG_CONFIG_HOME=config_home,
                           HOME=os.path.join(session.folder, HOME))
        session.paint(os.path.join(build, "testtools", "screen_painter_x11"), PATCHES)
        session.start(os.path.join(build, "bin", "halovane-zones"))
        window = wait_for(lambda: [w for w in session.find_windows("--class", "halovane-zones")
                                   if session.viewable(w)], STARTUP_TIMEOUT)
        if not window:
            raise SystemExit("the editor did not show: " + session.output())
        session.keys(window[0], "Tab", repeat=7)
        session.keys(window[0], "Right", "ctrl+s")
        if not wait_for(lambda: "Saved " in session.trace_text(), STEP_TIMEOUT):
            raise SystemExit("the editor did not save: " + session.trace_text()[-2000:])
        if not wait_for(lambda: last_panel_line(session).endswith("lines fit"), STEP_TIMEOUT):
            raise SystemExit("%s: the panel's lines do not fit: %s" % (name,
                                                                       last_panel_line(session)))
        session.x("xdotool", "mousemove", "1900", "1060")
        target = os.path.join(HERE, name)
        code, out = session.x("import", "-window", "root", target)
        if code != 0:
            raise SystemExit("import failed: " + out)
        print("wrote", target, "-", last_panel_line(session))
    finally:
        session.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    build = os.path.abspath(parser.parse_args().build)
    for language, name in SHOTS:
        take(build, language, name)


if __name__ == "__main__":
    main()
