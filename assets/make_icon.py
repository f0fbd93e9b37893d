"""Draws Halovane's icon: 32 x 32, 24-bit, five equal vertical bands (red, yellow, green,
cyan, blue from left to right) inside a thin black border."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from icon_file import write_icon  # noqa: E402

SIZE = 32
BANDS = [(255, 0, 0), (255, 255, 0), (0, 255, 0), (0, 255, 255), (0, 0, 255)]


def pixel(x, y):
    if x in (0, SIZE - 1) or y in (0, SIZE - 1):
        return (0, 0, 0)
    inner = SIZE - 2  # 30 pixels inside the border: five bands of 6
    return BANDS[(x - 1) * len(BANDS) // inner]


def main():
    write_icon(pixel, sys.argv[1:])


if __name__ == "__main__":
    main()
