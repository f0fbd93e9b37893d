"""Writes a 32 x 32 icon design drawn by pixel(x, y) to the file a script was given."""

from ico_writer import write_ico_24bit
from icon_scale import DESIGN, scaled_rows
from png_writer import write_png_24bit


def write_icon(pixel, arguments):
    """arguments: the output file and, for a PNG, an optional size. The file's name says the
    format: a .png for the Linux programs (drawn at the size given, for the icon theme's sizes),
    else a Windows .ico at the design's size."""
    path = arguments[0]
    if path.lower().endswith(".png"):
        size = int(arguments[1]) if len(arguments) > 1 else DESIGN
        write_png_24bit(path, scaled_rows(pixel, size))
    else:
        write_ico_24bit(path, [[pixel(x, y) for x in range(DESIGN)] for y in range(DESIGN)])
