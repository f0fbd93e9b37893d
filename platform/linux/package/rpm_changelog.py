"""Writes the Debian changelog's entries in the form of the RPM package's %changelog section,
newest first as in the Debian file:
    * Sun Dec 13 2026 Name <address> - 1.0.0-1
    - A change, its further lines indented
Usage: rpm_changelog.py DEBIAN_CHANGELOG RELEASE OUTPUT"""

import email.utils
import re
import sys

HEADER = re.compile(r"^\S+ \(([^)]+)\) ")
TRAILER = re.compile(r"^ -- (.+?)  (.+)$")


def convert(lines, release):
    entries = []
    version, changes = None, []
    for line in lines:
        header = HEADER.match(line)
        trailer = TRAILER.match(line)
        if header:
            version, changes = header.group(1), []
        elif trailer:
            date = email.utils.parsedate_to_datetime(trailer.group(2)).strftime("%a %b %d %Y")
            entries.append("* %s %s - %s-%s\n%s" % (date, trailer.group(1), version, release,
                                                    "".join(changes)))
        elif line.startswith("  * "):
            changes.append("- " + line[4:].strip() + "\n")
        elif line.strip() and changes:
            changes.append("  " + line.strip() + "\n")
    return "\n".join(entries)


def main():
    source, release, target = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(source, encoding="utf-8") as debian:
        text = convert(debian.read().splitlines(), release)
    with open(target, "w", encoding="utf-8") as rpm:
        rpm.write(text)


if __name__ == "__main__":
    main()
