#!/usr/bin/env python3
"""Builds the sample dictionary from free data on the machine.

Headwords are the Sino-Korean words of libhangul's hanja list (Debian
package libhangul-data, hanja.txt, BSD licence).  Each word's definition
lists its spellings in hanja, and for each character its Korean gloss and
reading (from the same list's one-character entries) and its English
meaning (Unicode Han database, Debian package unicode-data, kDefinition).
Each syllable is a headword too, listing the characters read that way,
the commoner first (물: 物 만물 물, 勿 말 물, ...); the long ones run over
several pages of the definition box.  No word or meaning is written by
us.  Only words whose text KS X 1001 can encode are kept.

English headwords lead to the Korean words: every single-word meaning of
a character (any sense of kDefinition, "water" of 水, "school" of 校)
becomes a headword whose definition names the characters with that
meaning, each with its gloss and reading and a few of the sample's words
written with it ("school/校 학교 교: 학교, 교정, ...").  So a word typed
in English at start, before switching to Hangul, finds something.

The hanja list holds about 220,000 words, most of them rare, and says
nothing of how common a word is.  The sample keeps, in this order:

1. every syllable;
2. every word of the hanja list that Debian's Korean spelling list also
   knows (package hunspell-ko, ko.dic: words in everyday use), whatever
   its length, with up to three spellings (the list does not always give
   the usual one first: 한국 has 寒國 and 寒菊 before 韓國);
3. the English headwords made from those;
4. then other words of two and three syllables whose every character has
   a gloss and an English meaning, two spellings at most, the shorter
   first and, among them, those whose characters the words of step 2 use
   most, until 4.9 MB of text are used.

The word list goes through kalmprep, which converts it to EUC-KR, sorts
it the way the viewer searches and reports any line it cannot take.

    apt-get install libhangul-data unicode-data hunspell-ko
    tools/make_sample_dict.py [--full] [--kalmprep build/kalmprep] [--out FILE]

--full writes every word (for benchmarks).
"""
import argparse
import bz2
import os
import re
import subprocess
import sys
import tempfile
import unicodedata

HANJA_TXT = "/usr/share/libhangul/hanja/hanja.txt"
UNIHAN = "/usr/share/unicode/Unihan_Readings.txt.bz2"
SPELLING_DIC = "/usr/share/hunspell/ko.dic"
SOURCES = ((HANJA_TXT, "libhangul-data"), (UNIHAN, "unicode-data"), (SPELLING_DIC, "hunspell-ko"))
SAMPLE_LIMIT = 4900000          # bytes of dictionary text, under the 5 MiB budget
PAGE_BYTES = 2900                # a definition stays inside the viewer's 2,999 kept bytes
ENGLISH_BUDGET = 800000          # bytes of the English headwords' lines, out of the limit
ENGLISH_ENTRY_BYTES = 390        # one page of the definition box
ENGLISH_CHARS = 4                # characters named under one English word
ENGLISH_WORDS_PER_CHAR = 6       # Korean words listed for each of them
MAX_SPELLINGS = 2                # of one reading of a rarer word, in the list's order
COMMON_SPELLINGS = 3             # of a word the spelling list knows: 韓國 is 한국's third


def encodable(s):
    # Python's euc-kr codec also writes syllables outside KS X 1001 as
    # 8-byte jamo sequences; only one code per character counts here.
    try:
        return all(len(c.encode("euc-kr")) == (1 if ord(c) < 0x80 else 2) for c in s)
    except UnicodeEncodeError:
        return False


def is_hangul_word(w):
    return all(0xAC00 <= ord(c) <= 0xD7A3 for c in w)


def load_hanja():
    """Returns (single, readings, words): each character's first gloss with
    its reading ("집 가"); each syllable's characters in the list's order
    (the commoner first); each word's spellings in the list's order."""
    single = {}
    readings = {}
    words = {}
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
                chars = readings.setdefault(hangul, [])
                if hanja not in chars:
                    chars.append(hanja)
            elif len(hangul) >= 2 and len(hangul) == len(hanja):
                words.setdefault(hangul, [])
                if hanja not in words[hangul]:
                    words[hangul].append(hanja)
    return single, readings, words


def load_spelling_words():
    """The words of the Korean spelling list, precomposed (ko.dic holds
    them as conjoining jamo), without their affix flags."""
    known = set()
    with open(SPELLING_DIC, encoding="utf-8") as f:
        next(f)  # the count of words
        for line in f:
            w = unicodedata.normalize("NFC", line.rstrip("\n").split("/")[0])
            if w:
                known.add(w)
    return known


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


def char_piece(c, single, meaning):
    """One character as a definition names it: "國 나라 국 (nation)"."""
    piece = c + " " + single[c]
    if c in meaning:
        piece += " (" + meaning[c] + ")"
    return piece


def join_within(pieces, limit=PAGE_BYTES):
    """The pieces joined by " / ", as many of the first as fit in limit
    bytes of EUC-KR."""
    text = ""
    for p in pieces:
        candidate = p if not text else text + " / " + p
        if len(candidate.encode("euc-kr", "replace")) > limit:
            break
        text = candidate
    return text


def definition(spellings, single, meaning):
    """Each spelling with its characters; Hangul inside a spelling
    (가로軸) stands for itself and is not listed."""
    return join_within(
        hanja + ": " + ", ".join(char_piece(c, single, meaning) for c in hanja if not is_hangul_word(c))
        for hanja in spellings)


def syllable_line(syllable, chars, single, meaning):
    """The characters read as syllable, in the list's order, as many as
    one definition holds; None when none can be written."""
    kept = [c for c in chars if c in single and encodable(c + single[c])]
    if not kept:
        return None
    return syllable + "\t" + join_within(char_piece(c, single, meaning) for c in kept)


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
            # (school: 學校 before 校正), then the shorter (학교 before
            # 대학교).
            listed = sorted(words_of[c], key=lambda hw: (not any(
                w in (k for k, _ in keys_of.get(o, ())) for o in hw[1] if o != c), hw[2], len(hw[0])))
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

    missing = [pkg for path, pkg in SOURCES if not os.path.exists(path)]
    if missing:
        sys.exit("missing data: apt-get install " + " ".join(missing))

    single, readings, words = load_hanja()
    meaning, full = load_definitions()
    known = load_spelling_words()

    syllables = []
    for syllable in sorted(readings):
        if is_hangul_word(syllable) and encodable(syllable):
            line = syllable_line(syllable, readings[syllable], single, meaning)
            if line:
                syllables.append(line)

    common, rarer = [], []   # (hangul, first spelling, line)
    for hangul in sorted(words):
        if not is_hangul_word(hangul) or not encodable(hangul):
            continue
        if hangul in known:
            spellings = [h for h in words[hangul] if encodable(h)
                         and all(c in single for c in h if not is_hangul_word(c))]
            count = COMMON_SPELLINGS
        elif args.full or len(hangul) <= 3:
            spellings = [h for h in words[hangul]
                         if all(c in single for c in h) and encodable(h)
                         and (args.full or all(c in meaning for c in h))]
            count = MAX_SPELLINGS
        else:
            continue
        if not spellings:
            continue
        # Meanings may hold characters outside KS X 1001 (accented
        # letters); kalmprep replaces those, so the line is still written.
        line = hangul + "\t" + definition(spellings[:count], single, meaning)
        (common if hangul in known else rarer).append((hangul, spellings[0], line))

    if args.full:
        korean = syllables + [e[2] for e in common + rarer]
        lines = korean + english_lines([e[2] for e in common + rarer], single, full)
        rest = []
    else:
        # The English lines list only words the sample keeps, chosen from
        # the common ones; the rarer words fill what is left.
        korean, korean_size = keep_within(syllables + [e[2] for e in common], SAMPLE_LIMIT - ENGLISH_BUDGET)
        kept_common = set(korean)
        english, english_size = keep_within(
            english_lines([e[2] for e in common if e[2] in kept_common], single, full), ENGLISH_BUDGET)
        # A rarer word made of characters that common words use often
        # comes before one that has a character they never use.
        uses = {}
        for _, hanja, _ in common:
            for c in set(hanja):
                uses[c] = uses.get(c, 0) + 1
        rarer.sort(key=lambda e: (len(e[0]), -min(uses.get(c, 0) for c in e[1])))
        rest, _ = keep_within([e[2] for e in rarer], SAMPLE_LIMIT - english_size - korean_size)
        lines = korean + english + rest
        held = sum(1 for e in common if e[2] in kept_common)
        both = sum(1 for w in words if w in known)
        print(f"{len(syllables)} syllables, {held} of the {both} words the spelling list also knows, "
              f"{len(english)} English headwords, {len(rest)} other words")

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
