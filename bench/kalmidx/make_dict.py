#!/usr/bin/env python3
"""Writes a dictionary text of about SIZE MiB for timing kalmidx.

Lines are "word/hanja gloss" in EUC-KR with CR LF line ends, made from
the libhangul hanja list and repeated until the size is reached.  The
order of the lines does not matter to the index builder.  With LINE
"long", each line carries the glosses of the words after it too, so lines
are about 400 bytes instead of about 40.

usage: make_dict.py OUTPUT SIZE_MIB [short|long]
"""
import sys

HANJA_LIST = "/usr/share/libhangul/hanja/hanja.txt"


def dictionary_lines():
    """One line a word: "word/hanja" and the gloss of each of its hanja,
    about the length of a short dictionary entry."""
    gloss = {}
    words = []
    with open(HANJA_LIST, encoding="utf-8") as f:
        for row in f:
            if row.startswith("#"):
                continue
            parts = row.rstrip("\n").split(":")
            if len(parts) < 3 or not parts[0] or not parts[1]:
                continue
            if len(parts[1]) == 1 and parts[2]:
                gloss.setdefault(parts[1], parts[2].split(",")[0].strip())
            words.append((parts[0], parts[1], parts[2]))
    lines = []
    for word, hanja, meaning in words:
        senses = [gloss[h] for h in hanja if h in gloss]
        definition = hanja + " " + (meaning or ", ".join(senses))
        try:
            lines.append(("%s/%s" % (word, definition.strip())).encode("euc-kr") + b"\r\n")
        except UnicodeEncodeError:
            continue
    return lines


def long_lines(lines, target=400):
    """Each line with the definitions of the lines after it appended,
    until it is about target bytes long."""
    out = []
    for i, line in enumerate(lines):
        text = line[:-2]
        j = i + 1
        while len(text) < target and j < len(lines):
            text += b" " + lines[j][:-2].split(b"/", 1)[-1]
            j += 1
        out.append(text[:target + 40] + b"\r\n")
    return out


def main():
    out_path, size_mib = sys.argv[1], int(sys.argv[2])
    kind = sys.argv[3] if len(sys.argv) > 3 else "short"
    lines = dictionary_lines()
    if kind == "long":
        lines = long_lines(lines)
    block = b"".join(lines)
    target = size_mib * 1024 * 1024
    written = 0
    with open(out_path, "wb") as out:
        while written < target:
            part = block[: target - written]
            cut = part.rfind(b"\n") + 1 or len(part)   # whole lines only
            out.write(part[:cut])
            written += cut
    print("%s: %d bytes, %d bytes of distinct lines" % (out_path, written, len(block)))


if __name__ == "__main__":
    main()
