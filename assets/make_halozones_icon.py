"""Draws the zone editor's icon: 32 x 32, 24-bit, a dark screen whose edges carry coloured zones
(the selected one, on the right, outlined in yellow), inside a thin black border."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from icon_file import write_icon  # noqa: E402

SIZE = 32
SCREEN = (40, 44, 56)
SELECTED = (255, 210, 0)
# Zones as (left, top, right, bottom, colour), inclusive pixel bounds.
ZONES = [
    (3, 8, 7, 23, (230, 60, 60)),     # left
    (9, 3, 22, 7, (60, 200, 90)),     # top
    (9, 24, 22, 28, (70, 110, 240)),  # bottom
    (24, 8, 28, 23, (250, 150, 40)),  # right, selected
]


def pixel(x, y):
    if x in (0, SIZE - 1) or y in (0, SIZE - 1):
        return (0, 0, 0)
    left, top, right, bottom, _ = ZONES[-1]
    if left - 1 <= x <= right + 1 and top - 1 <= y <= bottom + 1 and not (
            left <= x <= right and top <= y <= bottom):
        return SELECTED
    for left, top, right, bottom, colour in ZONES:
        if left <= x <= right and top <= y <= bottom:
            return colour
    return SCREEN


def main():
    write_icon(pixel, sys.argv[1:])


if __name__ == "__main__":
    main()
