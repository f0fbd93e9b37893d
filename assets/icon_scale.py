"""Draws a 32 x 32 icon design at another size, for the hicolor icon theme's sizes."""

DESIGN = 32


def scaled_rows(pixel, size):
    """Rows of (r, g, b) for an icon of size x size pixels from pixel(x, y), the design at
    32 x 32 with a one-pixel border. The border stays at least one pixel wide (it grows with the
    icon); the inside samples the design's inside at each pixel's centre. At size 32 this is the
    design itself."""
    border = max(1, round(size / DESIGN))
    inner = size - 2 * border
    design_inner = DESIGN - 2

    def source(v):
        if v < border:
            return 0
        if v >= size - border:
            return DESIGN - 1
        return 1 + int((v - border + 0.5) * design_inner / inner)

    return [[pixel(source(x), source(y)) for x in range(size)] for y in range(size)]
