"""Makes the Linux package's sample config.txt from the kit's: the same settings, with the
first note telling where the Linux program keeps the file. The Windows kit's sample is left as
it is. The new note names no setting, so the file reads exactly as the kit's does."""

import sys

KIT_NOTE = "Halovane reads this file once, when it starts, from its working folder."
LINUX_NOTE = (
    "Halovane reads this file once, when it starts: from its working folder when that holds a\n"
    "config.txt, else from ~/.config/halovane/config.txt (or $XDG_CONFIG_HOME/halovane/ when\n"
    "that is set), which it makes from this sample, /usr/share/halovane/config.txt, on its\n"
    "first run and never changes afterwards.")


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, "rb") as kit:
        text = kit.read().decode("latin-1")
    line_end = "\r\n" if "\r\n" in text else "\n"
    if text.count(KIT_NOTE) != 1:
        sys.exit("make_sample_config: the note to replace is not in %s" % source)
    text = text.replace(KIT_NOTE, LINUX_NOTE.replace("\n", line_end))
    with open(target, "wb") as out:
        out.write(text.encode("latin-1"))


if __name__ == "__main__":
    main()
