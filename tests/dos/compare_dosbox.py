#!/usr/bin/env python3
"""Compares a capture of DOSBox in video mode 6 with the screen the viewer
must show.

    compare_dosbox.py CAPTURE.ppm REFERENCE.pbm

DOSBox shows the 640x200 screen as 640x400 at the window's top left, each
scan line twice.  Both lines of every screen pixel must be lit (brighter
than mid-grey) exactly where the reference (a P4 PBM, 1 = lit) is.  The
clock (columns 71-78 of row 11) is left out: DOS shows the real time.
Exits 0 when they agree, else 1 with the differences.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from screen_pictures import CLOCK, read_ppm, read_screen_pbm  # noqa: E402


def main():
    capture, reference = sys.argv[1:3]
    w, h, rgb = read_ppm(capture)
    if w < 640 or h < 400:
        print("%s: smaller than 640x400 (%dx%d)" % (capture, w, h))
        sys.exit(1)
    bits = read_screen_pbm(reference)

    def lit(x, y):
        p = 3 * (y * w + x)
        return rgb[p] + rgb[p + 1] + rgb[p + 2] > 3 * 128

    wrong = []
    for y in range(200):
        for x in range(640):
            if CLOCK[0] <= x < CLOCK[1] and CLOCK[2] <= y < CLOCK[3]:
                continue
            want = (bits[y * 80 + x // 8] >> (7 - x % 8)) & 1
            if lit(x, 2 * y) != bool(want) or lit(x, 2 * y + 1) != bool(want):
                wrong.append((x, y))
    if wrong:
        cells = sorted({(y // 16, x // 8) for x, y in wrong})
        print("%d pixels differ, in %d cells (row, column): %s" % (len(wrong), len(cells), cells[:16]))
        sys.exit(1)


if __name__ == "__main__":
    main()
