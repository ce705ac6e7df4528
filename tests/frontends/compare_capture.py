#!/usr/bin/env python3
"""Compares a capture of the kalmor window with the screen it must show.

    compare_capture.py [--crt] CAPTURE.ppm REFERENCE.pbm

The capture (binary PPM) holds the 640x200 screen scaled by a whole
factor and centred.  Every window pixel of a screen pixel must be exactly
the LCD's ink (lit) or glass (unlit) colour, and the lit pixels must be
those of the reference (a P4 PBM, 1 = lit).  With --crt the screen fills
a 4:3 shape (a whole multiple of 640x480), its rows 2.4 times as tall as
its pixels are wide; then the middle of each screen pixel is compared.  The clock (columns 71-78 of
row 11) is left out: the window shows the real time.  Exits 0 when they
agree, else 1 with the differences.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from screen_pictures import CLOCK, read_ppm, read_screen_pbm  # noqa: E402

INK = (0x23, 0x2A, 0x24)
GLASS = (0xB3, 0xC0, 0xA2)


def main():
    args = sys.argv[1:]
    crt = args[:1] == ["--crt"]
    if crt:
        args = args[1:]
    w, h, rgb = read_ppm(args[0])
    ref = read_screen_pbm(args[1])
    shape_h = 480 if crt else 200
    scale = min(w // 640, h // shape_h)
    if scale < 1:
        sys.exit("capture %dx%d is smaller than the screen" % (w, h))
    x0, y0 = (w - 640 * scale) // 2, (h - shape_h * scale) // 2
    row_height = shape_h * scale / 200
    wrong_colour, differences = [], []
    for y in range(200):
        for x in range(640):
            want = (ref[y * 80 + x // 8] >> (7 - x % 8)) & 1
            colours = set()
            if crt:
                p = 3 * ((y0 + int((y + 0.5) * row_height)) * w + x0 + x * scale + scale // 2)
                colours.add(tuple(rgb[p:p + 3]))
            else:
                for dy in range(scale):
                    row = (y0 + y * scale + dy) * w
                    for dx in range(scale):
                        p = 3 * (row + x0 + x * scale + dx)
                        colours.add(tuple(rgb[p:p + 3]))
            if not colours <= {INK, GLASS} or len(colours) != 1:
                wrong_colour.append((x, y, sorted(colours)))
                continue
            if CLOCK[0] <= x < CLOCK[1] and CLOCK[2] <= y < CLOCK[3]:
                continue
            if (INK in colours) != bool(want):
                differences.append((x, y))
    if wrong_colour:
        print("%d screen pixels are not one flat LCD colour, e.g. %s" % (len(wrong_colour), wrong_colour[:3]))
    if differences:
        cells = sorted({(x // 8, y // 16) for x, y in differences})
        print("%d pixels differ from the reference, in cells (column, row) %s" % (len(differences), cells[:20]))
    if wrong_colour or differences:
        return 1
    print("window matches the reference (%dx scale%s)" % (scale, ", 4:3" if crt else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
