#!/usr/bin/python3
"""Takes halovane_zones_linux.png here: the zone editor on a private 1920 x 1080 Xvfb without a
window manager, over a screen painted in known colours, with the sample config.txt and the
zone Top1 selected (Tab seven times), the whole display saved with ImageMagick's `import`.

    docs/screenshots/take_zones_screenshot.py --build build/linux"""

import argparse
import os
import shutil
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e_linux", "support"))
from linux_session import STARTUP_TIMEOUT, Session, wait_for  # noqa: E402

# A desktop-like picture: a dark background, a bright window, a video in warm colours.
PATCHES = [
    "0,0,1920,1080,203040",
    "120,90,900,620,E8E8E8",
    "120,90,900,40,3070C0",
    "1000,300,820,480,C06020",
    "1100,380,300,240,F0C040",
    "0,1020,1920,60,101820",
]


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    build = parser.parse_args().build
    session = Session("halozones-shot-")
    try:
        session.env.update(LANG="C.UTF-8")
        shutil.copy(os.path.join(ROOT, "assets", "config.txt"),
                    os.path.join(session.folder, "config.txt"))
        session.paint(os.path.join(build, "testtools", "screen_painter_x11"), PATCHES)
        session.start(os.path.join(build, "bin", "halovane-zones"))
        window = wait_for(lambda: [w for w in session.find_windows("--name", "^Halovane zones")
                                   if session.viewable(w)], STARTUP_TIMEOUT)
        if not window:
            raise SystemExit("the editor did not show: " + session.output())
        session.keys(window[0], "Tab", repeat=7)
        session.x("xdotool", "mousemove", "1900", "1060")
        target = os.path.join(HERE, "halovane_zones_linux.png")
        code, out = session.x("import", "-window", "root", target)
        if code != 0:
            raise SystemExit("import failed: " + out)
        print("wrote", target)
    finally:
        session.close()


if __name__ == "__main__":
    main()
