"""Bit operations on glyphs: 256-bit ints, bit 255 - (16y + x) is pixel
(x, y) (see johab_sets.py)."""
import functools

popcount = int.bit_count

COL0 = int(('0' + '1' * 15) * 16, 2)   # every pixel but column 0 of its row
COL15 = int(('1' * 15 + '0') * 16, 2)  # every pixel but column 15
FULL = (1 << 256) - 1


def dilate4(g):
    """g grown by one pixel up, down, left and right."""
    return (g | ((g << 1) & COL15) | ((g >> 1) & COL0) | (g << 16) | (g >> 16)) & FULL


@functools.lru_cache(maxsize=1 << 17)
def dilate(g):
    """g grown by one pixel in the eight directions."""
    h = g | ((g << 1) & COL15) | ((g >> 1) & COL0)
    return (h | (h << 16) | (h >> 16)) & FULL


def parts(g):
    """The 8-connected groups of lit pixels of g, as glyphs."""
    out = []
    rest = g
    while rest:
        part = rest & -rest
        while True:
            grown = dilate(part) & g
            if grown == part:
                break
            part = grown
        rest &= ~part
        out.append(part)
    return out
