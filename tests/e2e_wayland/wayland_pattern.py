#!/usr/bin/env python3
"""The known pictures the Wayland tests show on a headless sway output (as its background)
and compare the captures with.

    wayland_pattern.py OUT_DIR WIDTHxHEIGHT [...]

writes, for each size, pattern_WxH.png (what swaybg shows) and pattern_WxH.bgrx (the same
pixels raw: blue, green, red, 0xFF per pixel, rows top first, as frame_oracle --screen reads
them). The picture is rectangles of flat colour over a fine texture, so that every zone along
the edges averages a mixture, the top and bottom differ (a copy read upside down is caught) and
no two neighbouring pixels of the texture are equal."""

import os
import struct
import sys
import zlib

# X, Y, W, H, 0xRRGGBB in percent of the screen, painted in order over the texture.
PATCHES = [
    (0, 0, 50, 100, 0xC08040),
    (50, 0, 50, 50, 0x2050E0),
    (0, 65, 100, 35, 0x30D070),
    (8, 0, 15, 100, 0xFFFFFF),
    (88, 9, 12, 28, 0xFF0000),
    (42, 83, 20, 17, 0x101010),
    (52, 0, 5, 6, 0x0A0A0A),
]
# Where the texture shows: a band along the right edge and one along the top.
TEXTURE = [(75, 40, 25, 25), (20, 0, 30, 8)]


def texture_pixel(x, y):
    return (((x * 7 + y * 3) & 0xFF), ((y * 5 + x) & 0xFF), ((x ^ y) & 0xFF))


def rows(width, height):
    """The picture as rows of (r, g, b) bytes, RGB packed."""
    def box(rectangle):
        x, y, w, h = rectangle[:4]
        return (x * width // 100, y * height // 100,
                (x + w) * width // 100, (y + h) * height // 100)
    patches = [(box(p), p[4]) for p in PATCHES]
    textures = [box(t) for t in TEXTURE]
    out = []
    for y in range(height):
        row = bytearray(3 * width)
        for (x0, y0, x1, y1), rgb in patches:
            if y0 <= y < y1:
                row[3 * x0:3 * x1] = bytes(((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF,
                                            rgb & 0xFF)) * (x1 - x0)
        for x0, y0, x1, y1 in textures:
            if y0 <= y < y1:
                row[3 * x0:3 * x1] = b"".join(bytes(texture_pixel(x, y)) for x in range(x0, x1))
        out.append(bytes(row))
    return out


def write_png(path, width, height, picture):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\x00" + row for row in picture)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 1)))
        out.write(chunk(b"IEND", b""))


def write_bgrx(path, picture):
    with open(path, "wb") as out:
        for row in picture:
            bgrx = bytearray(len(row) // 3 * 4)
            bgrx[0::4] = row[2::3]
            bgrx[1::4] = row[1::3]
            bgrx[2::4] = row[0::3]
            bgrx[3::4] = b"\xff" * (len(row) // 3)
            out.write(bgrx)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for size in argv[2:]:
        width, height = (int(v) for v in size.split("x"))
        picture = rows(width, height)
        base = os.path.join(argv[1], "pattern_%dx%d" % (width, height))
        write_png(base + ".png", width, height, picture)
        write_bgrx(base + ".bgrx", picture)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
