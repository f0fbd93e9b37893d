"""Compresses a file as Debian packages want their manual pages and changelogs: gzip at the
highest level, without the name and time of the original (gzip -9n), so builds are identical."""

import gzip
import sys


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, "rb") as data:
        content = data.read()
    with open(target, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as out:
            out.write(content)


if __name__ == "__main__":
    main()
