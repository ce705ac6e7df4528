#!/usr/bin/env python3
"""Writes a small dictionary for the frontend tests into DIR/kalmor/:
kalmor.txt (EUC-KR, CR LF, in the viewer's search order) and its index
kalmor.idx (the offset of every line, 32-bit little-endian).

    make_fixture.py DIR [signs]

With "signs" the dictionary holds SIGNS instead of ENTRIES.
"""
import os
import struct
import sys

# Headwords in search order: ASCII (compared upper-cased) before Hangul,
# Hangul in syllable order.  LONG's definition fills more than one page of
# the 78 x 5 box.
LONG = " ".join("word%02d" % i for i in range(1, 71))
ENTRIES = [
    ("apple", "a round fruit"),
    ("book", "a set of printed pages"),
    ("long", LONG),
    # Terminal control bytes in a definition: drawn as glyphs, never sent.
    ("zzctrl", "\x1b[31mred\x1b[0m \x1b]0;title\x07 \x7f end"),
    ("가다", "to go; 가는 길"),
    ("까치", "magpie"),
    ("사전", "dictionary: 단어를 모은 책"),
    ("한글", "the Korean alphabet"),
]

# Codes that share a glyph with another (Cyrillic A and Greek Alpha; the
# full-width shade and two half-width ones), and a row of full-width
# syllables from the box's first column, for a window's edge to cut.
SIGNS = [
    ("signs", "\u0410 \u0391 \u2592"),
    ("wide", "가나다라마바사아자차카타파하" * 3),
]


def main():
    folder = os.path.join(sys.argv[1], "kalmor")
    os.makedirs(folder, exist_ok=True)
    entries = SIGNS if sys.argv[2:] == ["signs"] else ENTRIES
    text = b"".join((h + "/" + d).encode("euc-kr") + b"\r\n" for h, d in entries)
    offsets = []
    start = 0
    for line in text.split(b"\r\n")[:-1]:
        offsets.append(start)
        start += len(line) + 2
    offsets.append(len(text) - 1)   # the text ends with a line break: one empty last entry
    with open(os.path.join(folder, "kalmor.txt"), "wb") as f:
        f.write(text)
    with open(os.path.join(folder, "kalmor.idx"), "wb") as f:
        f.write(b"".join(struct.pack("<i", o) for o in offsets))


if __name__ == "__main__":
    main()
