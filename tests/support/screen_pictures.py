"""What the picture tests compare: a capture (binary PPM) against the
headless screen (a 640x200 P4 PBM), with the clock's cells left out, since
a capture shows the real time."""
import sys

CLOCK = (71 * 8, 79 * 8, 11 * 16, 12 * 16)  # x0, x1, y0, y1 of the clock (end exclusive)


def _fields(data, count):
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


def read_ppm(path):
    """Width, height and RGB bytes of an 8-bit binary PPM; exits when it is none."""
    data = open(path, "rb").read()
    (magic, w, h, maxval), start = _fields(data, 4)
    if magic != b"P6" or int(maxval) != 255:
        sys.exit("%s: not an 8-bit binary PPM" % path)
    return int(w), int(h), data[start:]


def read_screen_pbm(path):
    """The raster of a 640x200 P4 PBM (80 bytes a line); exits when it is none."""
    data = open(path, "rb").read()
    (magic, w, h), start = _fields(data, 3)
    if magic != b"P4" or (int(w), int(h)) != (640, 200):
        sys.exit("%s: not a 640x200 P4 PBM" % path)
    return data[start:]
