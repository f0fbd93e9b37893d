"""Writes Windows .ico files from pixel rows, for the kit's own icons."""

import struct


def write_ico_24bit(path, pixels):
    """pixels: rows top first, each a list of (r, g, b); square, width a multiple of 4."""
    size = len(pixels)
    xor_rows = []
    for row in reversed(pixels):  # bitmaps in icons are stored bottom row first
        xor_rows.append(b"".join(bytes((b, g, r)) for (r, g, b) in row))
    and_row_bytes = ((size + 31) // 32) * 4
    image = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 24, 0, 0, 0, 0, 0, 0)
    image += b"".join(xor_rows) + bytes(and_row_bytes * size)  # fully opaque mask
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 24, len(image), 6 + 16)
    with open(path, "wb") as out:
        out.write(header + entry + image)


def write_ico_8bit(path, pixels, palette):
    """pixels: rows top first of palette indexes; palette: up to 256 (r, g, b) entries."""
    size = len(pixels)
    colours = list(palette) + [(0, 0, 0)] * (256 - len(palette))
    table = b"".join(bytes((b, g, r, 0)) for (r, g, b) in colours)
    row_bytes = ((size + 3) // 4) * 4
    xor = b"".join(bytes(row) + bytes(row_bytes - size) for row in reversed(pixels))
    and_row_bytes = ((size + 31) // 32) * 4
    image = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 8, 0, 0, 0, 0, 256, 0)
    image += table + xor + bytes(and_row_bytes * size)
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 8, len(image), 6 + 16)
    with open(path, "wb") as out:
        out.write(header + entry + image)
