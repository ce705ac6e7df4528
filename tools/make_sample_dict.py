#!/usr/bin/env python3
"""Builds the sample dictionary from free data on the machine.

Headwords are the Sino-Korean words of libhangul's hanja list (Debian
package libhangul-data, hanja.txt, BSD licence).  Each word's definition
lists its spellings in hanja, and for each character its Korean gloss and
reading (from the same list's one-character entries) and its English
meaning (Unicode Han database, Debian package unicode-data, kDefinition).
No word or meaning is written by us.  Only words whose text KS X 1001 can
encode are kept.

English headwords lead to the Korean words: every single-word meaning of
a character (any sense of kDefinition, "water" of 水, "school" of 校)
becomes a headword whose definition names the characters with that
meaning, each with its gloss and reading and a few of the sample's words
written with it ("school/校 학교 교: 학교, 교정, ...").  So a word typed
in English at start, before switching to Hangul, finds something.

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
import re
import subprocess
import sys
import tempfile

HANJA_TXT = "/usr/share/libhangul/hanja/hanja.txt"
UNIHAN = "/usr/share/unicode/Unihan_Readings.txt.bz2"
SAMPLE_LIMIT = 4900000          # bytes of dictionary text, under the 5 MiB budget
PAGE_BYTES = 2900                # a definition stays inside the viewer's 2,999 kept bytes
ENGLISH_BUDGET = 800000          # bytes of the English headwords' lines, out of the limit
ENGLISH_ENTRY_BYTES = 390        # one page of the definition box
ENGLISH_CHARS = 4                # characters named under one English word
ENGLISH_WORDS_PER_CHAR = 6       # Korean words listed for each of them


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
    """Returns (first sense, every sense) of each character's kDefinition."""
    meaning, full = {}, {}
    with bz2.open(UNIHAN, "rt", encoding="utf-8") as f:
        for line in f:
            if "\tkDefinition\t" not in line:
                continue
            code, _, text = line.rstrip("\n").split("\t", 2)
            c = chr(int(code[2:], 16))
            # The first sense only: the list is a learner's aid, not a thesaurus.
            meaning[c] = text.split(";")[0].strip()
            full[c] = text
    return meaning, full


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


ARTICLES = ("to ", "a ", "an ", "the ")
ENGLISH_WORD = re.compile(r"[a-z]+(-[a-z]+)?")


def english_keys(text):
    """The English words a kDefinition gives a character, each with its
    rank: a meaning of one word ("water") by its sense number, the last
    word of a meaning of two or three ("small red apple") after all of
    those."""
    keys = {}
    senses = text.split(";")
    for sense, part in enumerate(senses):
        for item in part.split(","):
            w = item.strip().lower()
            for a in ARTICLES:
                if w.startswith(a):
                    w = w[len(a):]
            words = w.split()
            if not words or len(words) > 3:
                continue
            rank = sense if len(words) == 1 else len(senses) + sense
            w = words[-1]
            if len(w) > 1 and ENGLISH_WORD.fullmatch(w) and rank < keys.get(w, rank + 1):
                keys[w] = rank
    return list(keys.items())


def english_lines(korean_lines, single, full):
    """Headword TAB definition lines for the English words, most telling
    first: words that name more characters come first."""
    # Which kept Korean words are written with each character, in the
    # order the sample keeps them (the commoner readings first).
    # A word whose first spelling has the character comes before one
    # whose second has it (the list gives the commoner spelling first).
    words_of = {}
    for line in korean_lines:
        hangul, text = line.split("\t", 1)
        for rank, part in enumerate(text.split(" / ")):
            hanja = part.split(":", 1)[0]
            for c in set(hanja):
                lst = words_of.setdefault(c, [])
                if all(hw[0] != hangul for hw in lst):
                    lst.append((hangul, hanja, rank))
    chars_of = {}       # English word -> [(sense, -word count, char)]
    keys_of = {}
    # Every character with a gloss counts, also one the kept words do not
    # use ("apple": 檎 능금나무 금), after those they do.
    for c in single:
        if c not in full or not encodable(c + single[c]):
            continue
        words = words_of.setdefault(c, [])
        keys_of[c] = english_keys(full[c])
        for w, sense in keys_of[c]:
            chars_of.setdefault(w, []).append((not words, sense, -len(words), c))
    entries = []
    for w, chars in chars_of.items():
        chars.sort()
        text = ""
        for *_, c in chars[:ENGLISH_CHARS]:
            # Words whose other characters share the meaning first
            # (school: 學校 before 校正).
            listed = sorted(words_of[c], key=lambda hw: (not any(
                w in (k for k, _ in keys_of.get(o, ())) for o in hw[1] if o != c), hw[2]))
            names = [hw[0] for hw in listed]
            piece = c + " " + single[c]
            if names:
                piece += ": " + ", ".join(names[:ENGLISH_WORDS_PER_CHAR])
            candidate = piece if not text else text + " / " + piece
            if len(candidate.encode("euc-kr", "replace")) > ENGLISH_ENTRY_BYTES:
                break
            text = candidate
        if text and encodable(w):
            entries.append((-len(chars), w, w + "\t" + text))
    entries.sort()
    return [e[2] for e in entries]


def keep_within(lines, limit):
    kept, size = [], 0
    for l in lines:
        n = len(l.encode("euc-kr", "replace")) + 2
        if size + n > limit:
            continue
        kept.append(l)
        size += n
    return kept, size


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--full", action="store_true", help="every word (for benchmarks)")
    ap.add_argument("--kalmprep", default="build/kalmprep")
    ap.add_argument("--out", default="sample/kalmor/kalmor.txt")
    args = ap.parse_args()

    single, words = load_hanja()
    meaning, full = load_definitions()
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
        # The English lines list only words the sample keeps: chosen from
        # the words that fit beside the English budget, then the Korean
        # words fill what the English lines left.
        korean, korean_size = keep_within(lines, SAMPLE_LIMIT - ENGLISH_BUDGET)
        english, english_size = keep_within(english_lines(korean, single, full), ENGLISH_BUDGET)
        taken = set(korean)
        more, _ = keep_within([l for l in lines if l not in taken],
                              SAMPLE_LIMIT - english_size - korean_size)
        lines = korean + more + english
    else:
        lines = lines + english_lines(lines, single, full)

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
