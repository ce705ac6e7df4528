"""The renderer's rules for composing a Hangul syllable from johapfont, and
the jamo of Unicode's precomposed syllables, for the font fitter and the
OCR check.  The set rules are those of the renderer and must stay so.

Glyphs here are 256-bit ints: bit 255 is pixel (0, 0), bit 255 - (16y + x)
is pixel (x, y); so int(hex digits of a 16x16 glyph, 16) is the glyph.
"""

# Initial set by medial slot, without and with a final; final set by medial
# slot.  Index 0 (no medial) is only used for the initial set of an initial
# alone, which is 0.
INITIAL_SET_NO_FINAL = (0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 3, 3, 1, 2, 4, 4, 4, 2, 1, 3, 0)
INITIAL_SET_WITH_FINAL = (0, 5, 5, 5, 5, 5, 5, 5, 5, 6, 7, 7, 7, 6, 6, 7, 7, 7, 6, 6, 7, 5)
FINAL_SET = (0, 0, 2, 0, 2, 1, 2, 1, 2, 3, 0, 2, 1, 3, 3, 1, 2, 1, 3, 3, 1, 1)

INITIALS = 'ㄱㄲㄴㄷㄸㄹㅁㅂㅃㅅㅆㅇㅈㅉㅊㅋㅌㅍㅎ'           # slots 1-19
MEDIALS = 'ㅏㅐㅑㅒㅓㅔㅕㅖㅗㅘㅙㅚㅛㅜㅝㅞㅟㅠㅡㅢㅣ'          # slots 1-21
FINALS = 'ㄱㄲㄳㄴㄵㄶㄷㄹㄺㄻㄼㄽㄾㄿㅀㅁㅂㅄㅅㅆㅇㅈㅊㅋㅌㅍㅎ'  # slots 1-27

ROWS = 360   # 8 x 20 initial + 4 x 22 medial + 4 x 28 final glyphs


def glyph_sets(i, m, f):
    """(initial set, medial set, final set) for slots i, m, f (0 = none)."""
    if i in (1, 16):                       # ㄱ, ㅋ
        medial_set = 0 if f == 0 else 2
    else:
        medial_set = 1 if f == 0 else 3
    if m == 0 and f == 0:
        initial_set = 0
    else:
        initial_set = INITIAL_SET_WITH_FINAL[m] if f else INITIAL_SET_NO_FINAL[m]
    return initial_set, medial_set, FINAL_SET[m]


def initial_row(s, k):
    return 20 * s + k


def medial_row(s, k):
    return 160 + 22 * s + k


def final_row(s, k):
    return 248 + 28 * s + k


def row_key(r):
    """'I3-07', 'M1-21', 'F0-27' for a font row."""
    if r < 160:
        return 'I%d-%02d' % divmod(r, 20)
    if r < 248:
        return 'M%d-%02d' % divmod(r - 160, 22)
    return 'F%d-%02d' % divmod(r - 248, 28)


def syllable_rows(i, m, f):
    """Font rows the renderer ORs for slots i, m, f: a list of 0-3 rows."""
    si, sm, sf = glyph_sets(i, m, f)
    rows = []
    if i:
        rows.append(initial_row(si, i))
    if m:
        rows.append(medial_row(sm, m))
    if f:
        rows.append(final_row(sf, f))
    return rows


def compose(font, i, m, f):
    g = 0
    for r in syllable_rows(i, m, f):
        g |= font[r]
    return g


def unicode_slots(ch):
    """(initial, medial, final) slots of a precomposed syllable U+AC00-U+D7A3.
    Unicode orders each jamo list the way the Johab slots do."""
    n = ord(ch) - 0xAC00
    return n // 588 + 1, (n // 28) % 21 + 1, n % 28


def ks_syllables():
    """The 2,350 Hangul syllables of KS X 1001, in code order."""
    return [bytes([lead, trail]).decode('euc-kr')
            for lead in range(0xB0, 0xC9) for trail in range(0xA1, 0xFF)]


def to_grid(g):
    return [[(g >> (255 - (16 * y + x))) & 1 for x in range(16)] for y in range(16)]


def from_grid(grid):
    g = 0
    for row in grid:
        for p in row:
            g = (g << 1) | p
    return g
