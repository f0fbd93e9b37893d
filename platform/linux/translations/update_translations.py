#!/usr/bin/env python3
"""Brings the catalogues of the Linux programs (halovane_en.ts, halovane_ru.ts) up to date with
the texts marked in the sources, with lupdate.

    update_translations.py --lupdate PATH            updates the catalogues in this folder
    update_translations.py --lupdate PATH --check    updates copies in a temporary folder and
                                                     fails when a copy differs from the tree's
                                                     or holds an entry that is untranslated,
                                                     obsolete or vanished
"""

import argparse
import filecmp
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[2]
LANGUAGES = ("en", "ru")
# Where the marked texts are: the Qt layer, and the window design shared with Windows, whose
# TranslatableText() marks a text as QT_TRANSLATE_NOOP does.
SOURCES = (
    "platform/linux/ui",
    "platform/linux/halovane",
    "platform/linux/tintcheck",
    "platform/linux/halozones",
    "halovane/halovane_window_layout.h",
)
UNWANTED = re.compile(r'type="(unfinished|obsolete|vanished)"')


def run_lupdate(lupdate, folder):
    for language in LANGUAGES:
        subprocess.run(
            [lupdate, "-silent", "-locations", "none", "-no-ui-lines",
             "-tr-function-alias", "QT_TRANSLATE_NOOP+=TranslatableText",
             "-source-language", "en", "-target-language", language,
             *[str(ROOT / source) for source in SOURCES],
             "-ts", str(folder / f"halovane_{language}.ts")],
            check=True)


def check(lupdate):
    problems = []
    with tempfile.TemporaryDirectory() as temporary:
        folder = pathlib.Path(temporary)
        for language in LANGUAGES:
            shutil.copy(HERE / f"halovane_{language}.ts", folder)
        run_lupdate(lupdate, folder)
        for language in LANGUAGES:
            name = f"halovane_{language}.ts"
            updated = (folder / name).read_text(encoding="utf-8")
            for number, line in enumerate(updated.splitlines(), 1):
                if UNWANTED.search(line):
                    problems.append(f"{name}:{number}: {line.strip()}")
            if not filecmp.cmp(folder / name, HERE / name, shallow=False):
                problems.append(f"{name}: lupdate changes it; run {pathlib.Path(__file__).name}")
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lupdate", default="/usr/lib/qt6/bin/lupdate")
    parser.add_argument("--check", action="store_true")
    arguments = parser.parse_args()
    if arguments.check:
        return check(arguments.lupdate)
    run_lupdate(arguments.lupdate, HERE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
