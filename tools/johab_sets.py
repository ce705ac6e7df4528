"""The renderer's rules for composing a Hangul syllable from johapfont, and
the jamo of Unicode's precomposed syllables, for the font fitter and the
OCR check.  The set rules are those of the renderer (hanscreen/render.cpp)
and must stay so: the CTest test johab_sets_match_renderer fails when a
syllable composed here differs from the renderer's.

Glyphs here are 256-bit ints: bit 255 is pixel (0, 0), bit 255 - (16y + x)
is pixel (x, y); so int(hex digits of a 16x16 glyph, 16) is the glyph.
"""

# The shape sets chosen by the medial slot, as hanscreen/render.cpp's
# sets_by_medial has them: (initial set without a final, initial set with
# a final, final set).  Row 0 is no vowel: an initial alone takes set 0; a
# final with no vowel (only malformed text has one) puts the initial in
# set 5 and the final in set 0, the shapes of a syllable with ㅏ.
# tools/check_johab_sets.py checks these against the renderer.
SETS_BY_MEDIAL = (
    (0, 5, 0),   # no vowel
    (0, 5, 0),   # 1 ㅏ
    (0, 5, 2),   # 2 ㅐ
    (0, 5, 0),   # 3 ㅑ
    (0, 5, 2),   # 4 ㅒ
    (0, 5, 1),   # 5 ㅓ
    (0, 5, 2),   # 6 ㅔ
    (0, 5, 1),   # 7 ㅕ
    (0, 5, 2),   # 8 ㅖ
    (1, 6, 3),   # 9 ㅗ
    (3, 7, 0),   # 10 ㅘ
    (3, 7, 2),   # 11 ㅙ
    (3, 7, 1),   # 12 ㅚ
    (1, 6, 3),   # 13 ㅛ
    (2, 6, 3),   # 14 ㅜ
    (4, 7, 1),   # 15 ㅝ
    (4, 7, 2),   # 16 ㅞ
    (4, 7, 1),   # 17 ㅟ
    (2, 6, 3),   # 18 ㅠ
    (1, 6, 3),   # 19 ㅡ
    (3, 7, 1),   # 20 ㅢ
    (0, 5, 1),   # 21 ㅣ
)
# ㄱ and ㅋ take the vowels of medial sets 0 (no final) and 2 (a final),
# every other initial those of sets 1 and 3.
SHORT_VOWEL_INITIALS = (1, 16)

INITIALS = 'ㄱㄲㄴㄷㄸㄹㅁㅂㅃㅅㅆㅇㅈㅉㅊㅋㅌㅍㅎ'           # slots 1-19
MEDIALS = 'ㅏㅐㅑㅒㅓㅔㅕㅖㅗㅘㅙㅚㅛㅜㅝㅞㅟㅠㅡㅢㅣ'          # slots 1-21
FINALS = 'ㄱㄲㄳㄴㄵㄶㄷㄹㄺㄻㄼㄽㄾㄿㅀㅁㅂㅄㅅㅆㅇㅈㅊㅋㅌㅍㅎ'  # slots 1-27

ROWS = 360   # 8 x 20 initial + 4 x 22 medial + 4 x 28 final glyphs


def glyph_sets(i, m, f):
    """(initial set, medial set, final set) for slots i, m, f (0 = none)."""
    if i in SHORT_VOWEL_INITIALS:
        medial_set = 0 if f == 0 else 2
    else:
        medial_set = 1 if f == 0 else 3
    no_final, with_final, final_set = SETS_BY_MEDIAL[m]
    return (with_final if f else no_final), medial_set, final_set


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
