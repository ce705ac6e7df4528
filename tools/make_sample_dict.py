#!/usr/bin/env python3
"""Builds the sample dictionary from free data on the machine.

Headwords are the Sino-Korean words of libhangul's hanja list (Debian
package libhangul-data, hanja.txt, BSD licence).  Each word's definition
lists its spellings in hanja, and for each character its Korean gloss and
reading (from the same list's one-character entries) and its English
meaning (Unicode Han database, Debian package unicode-data, kDefinition).
No word or meaning is written by us.  Only words whose text KS X 1001 can
encode are kept.

The word list goes through kalmprep, which converts it to EUC-KR, sorts
it the way the viewer searches and reports any line it cannot take.

    tools/make_sample_dict.py [--full] [--kalmprep build/kalmprep] [--out FILE]

Without --full it keeps words of two and three syllables whose every
character has a one-character entry and an English meaning, at most two
spellings a word, the shorter words first, until 4.9 MB of text are used
(in practice the two-syllable words); --full writes every word, for
benchmarks.
"""
import argparse
import bz2
import os
import subprocess
import sys
import tempfile

HANJA_TXT = "/usr/share/libhangul/hanja/hanja.txt"
UNIHAN = "/usr/share/unicode/Unihan_Readings.txt.bz2"
SAMPLE_LIMIT = 4900000          # bytes of dictionary text, under the 5 MiB budget
PAGE_BYTES = 2900                # a definition stays inside the viewer's 2,999 kept bytes


def encodable(s):
    # Python's euc-kr codec also writes syllables outside KS X 1001 as
    # 8-byte jamo sequences; only one code per character counts here.
    try:
        return all(len(c.encode("euc-kr")) == (1 if ord(c) < 0x80 else 2) for c in s)
    except UnicodeEncodeError:
        return False


def load_hanja():
    single = {}    # hanja character -> "gloss reading", e.g. "집 가"
    words = {}     # hangul word -> [hanja spelling, ...] in list order
    with open(HANJA_TXT, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            parts = line.rstrip("\n").split(":")
            if len(parts) < 2:
                continue
            hangul, hanja = parts[0], parts[1]
            gloss = parts[2] if len(parts) > 2 else ""
            if len(hangul) == 1 and len(hanja) == 1:
                if gloss and hanja not in single:
                    # The first gloss with its reading, e.g. "개천 거".
                    single[hanja] = gloss.split(",")[0].strip()
            elif len(hangul) >= 2 and len(hangul) == len(hanja):
                words.setdefault(hangul, [])
                if hanja not in words[hangul]:
                    words[hangul].append(hanja)
    return single, words


def load_definitions():
    meaning = {}
    with bz2.open(UNIHAN, "rt", encoding="utf-8") as f:
        for line in f:
            if "\tkDefinition\t" not in line:
                continue
            code, _, text = line.rstrip("\n").split("\t", 2)
            # The first sense only: the list is a learner's aid, not a thesaurus.
            text = text.split(";")[0].strip()
            meaning[chr(int(code[2:], 16))] = text
    return meaning


def is_hangul_word(w):
    return all(0xAC00 <= ord(c) <= 0xD7A3 for c in w)


MAX_SPELLINGS = 2                # of one reading, in the list's order


def definition(spellings, single, meaning):
    parts = []
    for hanja in spellings[:MAX_SPELLINGS]:
        chars = []
        for c in hanja:
            piece = c + " " + single[c]
            if c in meaning:
                piece += " (" + meaning[c] + ")"
            chars.append(piece)
        parts.append(hanja + ": " + ", ".join(chars))
    text = ""
    for p in parts:
        candidate = p if not text else text + " / " + p
        if len(candidate.encode("euc-kr", "replace")) > PAGE_BYTES:
            break
        text = candidate
    return text


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--full", action="store_true", help="every word (for benchmarks)")
    ap.add_argument("--kalmprep", default="build/kalmprep")
    ap.add_argument("--out", default="sample/kalmor/kalmor.txt")
    args = ap.parse_args()

    single, words = load_hanja()
    meaning = load_definitions()
    lines = []
    for hangul in sorted(words):
        if not is_hangul_word(hangul) or not encodable(hangul):
            continue
        if not args.full and len(hangul) > 3:
            continue
        spellings = [h for h in words[hangul]
                     if all(c in single for c in h) and encodable(h)
                     and (args.full or all(c in meaning for c in h))]
        if not spellings:
            continue
        text = definition(spellings, single, meaning)
        # Meanings may hold characters outside KS X 1001 (accented
        # letters); kalmprep replaces those, so the line is still written.
        lines.append(hangul + "\t" + text)

    if not args.full:
        # Keep the shorter words and, among them, those with the most
        # spellings first (the commoner readings), until the budget is used.
        lines.sort(key=lambda l: (len(l.split("\t")[0]), -l.count(" / ")))
        kept, size = [], 0
        for l in lines:
            n = len(l.encode("euc-kr", "replace")) + 2
            if size + n > SAMPLE_LIMIT:
                continue
            kept.append(l)
            size += n
        lines = kept

    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt", delete=False) as tmp:
        tmp.write("\n".join(lines) + "\n")
        src = tmp.name
    try:
        os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
        r = subprocess.run([args.kalmprep, "--replace", "--quiet", "-e", "utf-8", src, "-o", args.out])
    finally:
        os.unlink(src)
    if r.returncode != 0:
        sys.exit("kalmprep failed")
    print(f"{args.out}: {len(lines)} entries, {os.path.getsize(args.out)} bytes")


if __name__ == "__main__":
    main()
