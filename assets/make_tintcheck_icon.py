"""Draws Tintcheck's icon: 32 x 32, 24-bit, a colour swatch above three slider bars in red,
green and blue, inside a thin black border."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from icon_file import write_icon  # noqa: E402

SIZE = 32
SWATCH = (255, 128, 0)
BARS = [(255, 0, 0), (0, 255, 0), (0, 0, 255)]
BACKGROUND = (191, 205, 219)


def pixel(x, y):
    if x in (0, SIZE - 1) or y in (0, SIZE - 1):
        return (0, 0, 0)
    if 2 <= x <= 29 and 2 <= y <= 15:
        return SWATCH
    for i, colour in enumerate(BARS):
        top = 18 + 4 * i
        if top <= y <= top + 2 and 3 <= x <= 28:
            return colour
    return BACKGROUND


def main():
    write_icon(pixel, sys.argv[1:])


if __name__ == "__main__":
    main()
