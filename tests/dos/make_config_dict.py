#!/usr/bin/env python3
"""Writes a dictionary with a configuration file into DIR/KALMOR/:
KALMOR.TXT (EUC-KR, CR LF, in search order) whose lines separate headword
and definition with "#", and KALMOR.CFG, EUC-KR, which sets "분리문자" to
"#" and "영어모드" to "on".  The index is left to kalmidx.

    make_config_dict.py DIR

With the configuration honoured, "apple" finds its entry (a "/" is part
of the definition) and the definition's Hangul is drawn byte by byte in
the half-width font.
"""
import os
import sys

ENTRIES = [
    ("apple", "a/b 사과, a round fruit"),
    ("book", "책"),
]


def main():
    folder = os.path.join(sys.argv[1], "KALMOR")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "KALMOR.TXT"), "wb") as f:
        f.write(b"".join((h + "#" + d).encode("euc-kr") + b"\r\n" for h, d in ENTRIES))
    with open(os.path.join(folder, "KALMOR.CFG"), "wb") as f:
        f.write('  분리문자 =  "#"\r\n영어모드= "on"\r\n'.encode("euc-kr"))


if __name__ == "__main__":
    main()
