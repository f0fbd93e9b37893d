#!/usr/bin/env python3
"""Writes Halostart's program icon: 16x16 pixels, 256 colours (8 bits per pixel, one palette).

The picture: a dark screen in the middle, ringed by a band of lights whose colour runs once
round the colour wheel, with a dim glow between the two. The corners are transparent.

Usage: make_halostart_icon.py OUTPUT.ico
"""

import colorsys
import math
import struct
import sys

SIZE = 16
CENTRE = (SIZE - 1) / 2.0


def ring_colour(x, y, brightness):
    """The light band's colour at (x, y): its hue follows the angle round the centre."""
    angle = math.atan2(CENTRE - y, x - CENTRE)
    hue = (angle / (2 * math.pi)) % 1.0
    r, g, b = colorsys.hsv_to_rgb(hue, 1.0, brightness)
    return (round(r * 255), round(g * 255), round(b * 255))


def pixel(x, y):
    """(colour, transparent) for one pixel, rows counted from the top."""
    edge = min(x, y, SIZE - 1 - x, SIZE - 1 - y)  # 0 on the outer border
    corner = (x in (0, SIZE - 1)) and (y in (0, SIZE - 1))
    if corner:
        return (0, 0, 0), True
    if edge <= 1:
        return ring_colour(x, y, 1.0), False  # the lights
    if edge == 2:
        return ring_colour(x, y, 0.35), False  # their glow
    if edge == 3:
        return (96, 96, 104), False  # the screen's frame
    shade = 40 + 6 * (y - 4)  # the screen, lighter towards the bottom
    return (shade // 3, shade // 2, shade), False


def build():
    palette = []
    index_of = {}
    indices = []
    transparent = []
    for y in range(SIZE):
        for x in range(SIZE):
            colour, clear = pixel(x, y)
            if colour not in index_of:
                index_of[colour] = len(palette)
                palette.append(colour)
            indices.append(index_of[colour])
            transparent.append(clear)
    if len(palette) > 256:
        raise SystemExit("the picture needs more than 256 colours")
    palette += [(0, 0, 0)] * (256 - len(palette))

    # The image: a bottom-up device-independent bitmap of twice the height (colours, then the
    # 1-bit transparency mask), rows padded to 4 bytes.
    colour_rows = b"".join(bytes(indices[y * SIZE:(y + 1) * SIZE]) for y in reversed(range(SIZE)))
    mask_rows = b""
    for y in reversed(range(SIZE)):
        bits = 0
        for x in range(SIZE):
            if transparent[y * SIZE + x]:
                bits |= 1 << (15 - x)
        mask_rows += struct.pack(">H", bits) + b"\0\0"
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 8, 0,
                         len(colour_rows) + len(mask_rows), 0, 0, 0, 0)
    palette_bytes = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    image = header + palette_bytes + colour_rows + mask_rows

    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 8, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    with open(sys.argv[1], "wb") as out:
        out.write(build())


if __name__ == "__main__":
    main()
