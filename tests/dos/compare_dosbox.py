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
import sys

CLOCK = (71 * 8, 79 * 8, 11 * 16, 12 * 16)  # x0, x1, y0, y1 (end exclusive)


def fields(data, count):
    """The first count header fields of a netpbm file, and where its raster starts."""
    found, i = [], 0
    while len(found) < count:
        while data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            while data[i:i + 1] not in (b"\n", b""):
                i += 1
            continue
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        found.append(data[i:j])
        i = j
    return found, i + 1


def main():
    capture, reference = sys.argv[1:3]
    data = open(capture, "rb").read()
    (magic, w, h, maxval), start = fields(data, 4)
    w, h = int(w), int(h)
    if magic != b"P6" or int(maxval) != 255 or w < 640 or h < 400:
        print("%s: not an 8-bit PPM of 640x400 or more (%dx%d)" % (capture, w, h))
        sys.exit(1)
    rgb = data[start:]
    ref = open(reference, "rb").read()
    (magic, rw, rh), rstart = fields(ref, 3)
    if magic != b"P4" or (int(rw), int(rh)) != (640, 200):
        sys.exit("%s: not a 640x200 P4 PBM" % reference)
    bits = ref[rstart:]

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
