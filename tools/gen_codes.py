#!/usr/bin/env python3
"""Generates the two KS-to-Johab conversion tables of hancodes.

    python3 tools/gen_codes.py [OUTPUT_DIR]      (default: hancodes/data)

Writes ks_johab_table.hex (rows 0xA1-0xC8, 3760 codes) and
hanja_reading_table.hex (rows 0xCA-0xFD, 4888 codes) in the form that
tools/hex2c.cpp reads: one code a line, "KSCODE:JOHAB", both as four hex
digits, in KS order.  Run it by hand and commit its output.

Sources:
  - symbol rows 0xA1-0xAF: the row-pair rule (two KS rows share one Johab
    lead byte from 0xD9 on; the viewer's symbol font is laid out that way).
    Generic codecs map row 0xA4, the compatibility jamo, into the Hangul
    area instead; the rule is kept for every symbol row.
  - Hangul rows 0xB0-0xC8: the standard KS X 1001 to Johab mapping, by
    Python's 'euc-kr' and 'johab' codecs.
  - hanja rows 0xCA-0xFD: the Korean readings (kHangul) of the Unicode Han
    database, /usr/share/unicode/Unihan_Readings.txt.bz2 (Debian package
    unicode-data); the hanja's code point comes from the 'euc-kr' codec.
    KS X 1001 files its hanja in order of reading, so the reading chosen
    for each hanja is the one that keeps the table non-decreasing in KS
    order (see choose_readings).

The script checks the invariants the viewer relies on and exits non-zero,
writing nothing, when one fails.
"""
import bz2
import os
import sys

UNIHAN_READINGS = "/usr/share/unicode/Unihan_Readings.txt.bz2"

SYMBOL_ROWS = range(0xA1, 0xB0)
HANGUL_ROWS = range(0xB0, 0xC9)
HANJA_ROWS = range(0xCA, 0xFE)
TRAILS = range(0xA1, 0xFF)

SYMBOL_BASE_ROW = 0xA1
SYMBOL_FIRST_LEAD = 0xD9


def fail(message):
    sys.stderr.write("gen_codes: " + message + "\n")
    sys.exit(1)


def symbol_johab(lead, trail):
    """The row-pair rule: rows base+2p and base+2p+1 share Johab lead
    first_lead+p.  The first row of a pair takes the trails 0x31-0x7E and
    0x91-0xA0, the second row keeps its KS trail 0xA1-0xFE."""
    d = lead - SYMBOL_BASE_ROW
    jlead = SYMBOL_FIRST_LEAD + d // 2
    if d % 2 == 1:
        jtrail = trail
    elif trail <= 0xEE:
        jtrail = trail - 0x70
    else:
        jtrail = trail - 0x5E
    return (jlead << 8) | jtrail


def hangul_johab(lead, trail):
    ch = bytes([lead, trail]).decode("euc-kr")
    if not ("\uAC00" <= ch <= "\uD7A3"):
        fail("KS %02X%02X is not a Hangul syllable" % (lead, trail))
    code = ch.encode("johab")
    if len(code) != 2:
        fail("no Johab code for KS %02X%02X" % (lead, trail))
    return (code[0] << 8) | code[1]


def syllable_johab(syllable):
    code = syllable.encode("johab")
    return (code[0] << 8) | code[1]


def read_khangul(path):
    """Maps each ideograph to its kHangul readings as (syllable, sources)
    pairs, in the order the database lists them."""
    readings = {}
    with bz2.open(path, "rt", encoding="utf-8") as f:
        for line in f:
            if not line.startswith("U+"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 3 or fields[1] != "kHangul":
                continue
            ch = chr(int(fields[0][2:], 16))
            pairs = []
            for value in fields[2].split():
                syllable, _, sources = value.partition(":")
                if len(syllable) == 1 and "\uAC00" <= syllable <= "\uD7A3":
                    pairs.append((syllable, sources))
            readings[ch] = pairs
    return readings


def candidates(ch, khangul):
    """The readings a hanja may be filed under, as Johab codes.  Source
    '0' marks a reading under which KS X 1001 lists the character; the
    other readings are a fallback for characters without one.  An empty
    list means no usable reading."""
    pairs = khangul.get(ch, [])
    ks = [syllable_johab(s) for s, src in pairs if "0" in src]
    if ks:
        return ks, True
    return [syllable_johab(s) for s, _ in pairs], False


def choose_readings(hanja_chars, khangul):
    """Picks one reading per hanja so that the sequence never decreases,
    preferring KS X 1001 readings over others.  A cheapest-path search over
    (position, reading): a position costs 0 for a KS X 1001 reading, 1 for
    another listed reading, 2 for the reading carried from the hanja before
    it (when no listed reading fits the order, or there is none)."""
    # states[i]: reading -> (cost of the cheapest non-decreasing prefix
    # ending in it at position i, reading at position i-1)
    states = []
    best = {}
    for i, ch in enumerate(hanja_chars):
        cands, from_ks = candidates(ch, khangul)
        own = 0 if from_ks else 1
        nxt = {}
        for r in sorted(set(cands)):
            if i == 0:
                nxt[r] = (own, None)
                continue
            below = [(c, pr) for pr, (c, _) in best.items() if pr <= r]
            if below:
                c, pr = min(below)
                nxt[r] = (c + own, pr)
        for pr, (c, _) in best.items():
            if pr not in nxt or c + 2 < nxt[pr][0]:
                nxt[pr] = (c + 2, pr)
        if not nxt:
            fail("no reading for the first hanja %r" % ch)
        # a reading is useless when a lower one costs no more
        best, low = {}, float("inf")
        for r in sorted(nxt):
            if nxt[r][0] < low:
                best[r] = nxt[r]
                low = nxt[r][0]
        states.append(best)
    r = min(best, key=lambda k: (best[k][0], k))
    path = []
    for i in range(len(states) - 1, -1, -1):
        path.append(r)
        r = states[i][r][1]
    path.reverse()
    return path


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "hancodes", "data")

    ks_rows = []
    for lead in list(SYMBOL_ROWS) + list(HANGUL_ROWS):
        for trail in TRAILS:
            if lead in SYMBOL_ROWS:
                j = symbol_johab(lead, trail)
            else:
                j = hangul_johab(lead, trail)
            ks_rows.append(((lead << 8) | trail, j))

    khangul = read_khangul(UNIHAN_READINGS)
    hanja_codes, hanja_chars = [], []
    for lead in HANJA_ROWS:
        for trail in TRAILS:
            try:
                ch = bytes([lead, trail]).decode("euc-kr")
            except UnicodeDecodeError:
                fail("KS %02X%02X does not decode" % (lead, trail))
            hanja_codes.append((lead << 8) | trail)
            hanja_chars.append(ch)
    readings = choose_readings(hanja_chars, khangul)
    hanja_rows = list(zip(hanja_codes, readings))

    # ---- invariants
    if len(ks_rows) != 3760:
        fail("ks_johab_table has %d rows, want 3760" % len(ks_rows))
    if len(hanja_rows) != 4888:
        fail("hanja_reading_table has %d rows, want 4888" % len(hanja_rows))
    ks = dict(ks_rows)
    for code, want in ((0xA1A1, 0xD931), (0xA1EE, 0xD97E), (0xA1EF, 0xD991),
                       (0xA1FE, 0xD9A0), (0xA2A1, 0xD9A1), (0xA2FE, 0xD9FE),
                       (0xACFE, 0xDEFE), (0xB0A1, 0x8861), (0xC8FE, 0xD3B7)):
        if ks[code] != want:
            fail("KS %04X gives %04X, want %04X" % (code, ks[code], want))
    hangul = [j for c, j in ks_rows if (c >> 8) in HANGUL_ROWS]
    if len(set(hangul)) != 2350 or hangul != sorted(hangul):
        fail("the Hangul rows are not 2350 distinct codes in order")
    values = [j for _, j in hanja_rows]
    if any(b < a for a, b in zip(values, values[1:])):
        fail("hanja_reading_table decreases")
    if len(set(values)) != 473:
        fail("hanja_reading_table has %d distinct syllables, want 473" % len(set(values)))
    if values[0] != 0x8861 or values[-1] != 0xD3A9:
        fail("hanja_reading_table runs %04X..%04X, want 8861..D3A9" % (values[0], values[-1]))
    if not set(values) <= set(hangul):
        fail("a hanja reading is not one of the 2350 KS syllables")

    carried = sum(1 for ch, r in zip(hanja_chars, readings)
                  if r not in candidates(ch, khangul)[0])

    def write(name, title, rows):
        path = os.path.join(out_dir, name)
        with open(path, "w", encoding="ascii", newline="\n") as f:
            f.write("# %s: KS code -> Johab code, high byte first.\n" % title)
            f.write("# Generated by tools/gen_codes.py; see codes-provenance.md.\n")
            for code, j in rows:
                f.write("%04X:%04X\n" % (code, j))

    write("ks_johab_table.hex", "symbol rows A1-AF (row-pair rule), Hangul rows B0-C8", ks_rows)
    write("hanja_reading_table.hex", "hanja rows CA-FD, Johab code of the reading", hanja_rows)
    sys.stdout.write("ks_johab_table: %d rows; hanja_reading_table: %d rows, %d syllables, "
                     "%d readings carried from a neighbour\n"
                     % (len(ks_rows), len(hanja_rows), len(set(values)), carried))


if __name__ == "__main__":
    main()
