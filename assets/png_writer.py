"""Writes PNG files from pixel rows, for the kit's own icons on systems that take PNG."""

import struct
import zlib


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png_24bit(path, pixels):
    """pixels: rows top first, each a list of (r, g, b) of the same length."""
    height = len(pixels)
    width = len(pixels[0])
    # Filter type 0 (none) before every row; 8 bits per channel, colour type 2 (RGB).
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in pixels)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(_chunk(b"IHDR", header))
        out.write(_chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(_chunk(b"IEND", b""))
