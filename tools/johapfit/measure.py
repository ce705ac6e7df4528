"""How far a font is from Unifont: differing pixels, identical syllables,
jamo that touch, and the jamo the line editor shows alone."""
from johab_sets import INITIALS, MEDIALS, FINALS, glyph_sets, initial_row, medial_row, final_row

from .pixels import popcount, dilate, parts


def distances(font, cases):
    out = []
    for c in cases:
        g = 0
        for a in c.rows:
            g |= font[a]
        out.append(popcount(g ^ c.target))
    return out


def ks_identical(font, cases):
    d = distances(font, cases)
    return sum(1 for c, x in zip(cases, d) if c.ks and x == 0)


def compose_case(font, case):
    g = 0
    for a in case.rows:
        g |= font[a]
    return g


def contacts(font, case):
    """Pixels where two jamo of the composed syllable touch or overlap
    (8-neighbours), that Unifont's own glyph does not join: 0 means the
    jamo stand apart as Unifont's do."""
    gs = [font[a] for a in case.rows]
    touch = 0
    for i in range(len(gs)):
        for j in range(i + 1, len(gs)):
            touch |= (dilate(gs[i]) & gs[j]) | (dilate(gs[j]) & gs[i])
    # Where Unifont lights both touching pixels itself, the strokes are
    # meant to join (the stem of a vowel meeting its bar, say).
    return popcount(touch & ~case.target)


def lone_forms(font):
    """What the line editor shows while composing: (label, glyph, font rows)
    for each initial alone, vowel alone, and vowel with each final."""
    out = []
    for i, j in enumerate(INITIALS, 1):
        out.append(('%s alone' % j, font[initial_row(0, i)], [initial_row(0, i)]))
    for m, j in enumerate(MEDIALS, 1):
        _, sm, _ = glyph_sets(0, m, 0)
        out.append(('%s alone' % j, font[medial_row(sm, m)], [medial_row(sm, m)]))
    for m, j in enumerate(MEDIALS, 1):
        for f, k in enumerate(FINALS, 1):
            _, sm, sf = glyph_sets(0, m, f)
            rows = [medial_row(sm, m), final_row(sf, f)]
            out.append(('%s+%s' % (j, k), font[rows[0]] | font[rows[1]], rows))
    return out


def lone_check(font):
    """Lone jamo must show no specks: no group of fewer than 3 lit pixels,
    which would be a piece of a stroke that belongs to a neighbour."""
    faults = []
    for label, g, _ in lone_forms(font):
        small = sum(popcount(part) < 3 for part in parts(g))
        if small:
            faults.append(label)
    return faults
