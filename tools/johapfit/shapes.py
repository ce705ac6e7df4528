"""Steps 3 and 4: the glyph by glyph polish, the compromise shapes (every
glyph a shape Unifont really draws for its jamo), and the tidy-up of the
jamo shown alone."""
from johab_sets import ROWS, initial_row, medial_row

from .measure import compose_case, contacts, ks_identical, lone_forms
from .pixels import FULL, dilate, dilate4, parts, popcount


class Scoring:
    """How the polish and the compromise score a glyph over its syllables:
    each syllable identical to Unifont's earns `identical`, each differing
    pixel costs `diff`, and each stray pixel where two jamo meet costs
    `contact` -- from `threshold` such pixels on; below it a pixel costs 1
    (a stroke end one pixel off is not two strokes running together)."""

    def __init__(self, identical, diff, contact, threshold=0):
        self.identical, self.diff, self.contact, self.threshold = identical, diff, contact, threshold

    def syllable(self, d, touch):
        t = touch if touch < self.threshold else self.contact * touch
        return (self.identical if d == 0 else 0.0) - self.diff * d - t


# The polish after the per-pixel fit: one identical syllable is worth ten
# pixels, contacts are not looked at yet.
FIT_SCORING = Scoring(10.0, 1.0, 0.0)

# Then the compromise stages: first jamo that run into each other are
# pulled apart (even at the cost of identical syllables), then, with the
# contact cost kept, identical syllables are won back step by step.
COMPROMISE_STAGES = (Scoring(20.0, 0.3, 12.0), Scoring(40.0, 0.2, 12.0),
                     Scoring(60.0, 0.1, 12.0), Scoring(60.0, 0.1, 20.0, threshold=3))
CYCLES = 3   # compromise and polish, turn about, in each stage


# ------------------------------------------------------- step 3: the polish


def allowed_pixels(font, v):
    """Where glyph v may light pixels.  Medial sets 0 and 2 are drawn only
    after ㄱ and ㅋ, so a fit could hand the strokes of ㄱ to the vowel and
    keep only the rest in the initial (ㅋ then reads as ㄱ): those vowels stay
    within two pixels of the same vowel of set 1 or 3, which every other
    initial meets."""
    for s in (0, 2):
        for m in range(1, 22):
            if v == medial_row(s, m):
                ref = font[medial_row(s + 1, m)]
                return dilate(dilate(ref))
    return FULL


def polish(font, cases, fixed_off, log, scoring, frozen=(), sweeps=8):
    """Glyph by glyph, the shape that scores best (scoring, times each
    syllable's weight) over the syllables using it, the other glyphs held.
    Candidates: the glyph as it is,
    the pixels that groups of syllables need from it, then single-pixel
    changes.  Glyphs in frozen are left alone."""
    uses = [[] for _ in range(ROWS)]
    for c in cases:
        for a in c.rows:
            uses[a].append(c)

    def score(g, items):
        s = 0.0
        dg = dilate(g)
        for w, o, t in items:
            d = popcount((g | o) ^ t)
            touch = popcount(((dg & o) | (dilate(o) & g)) & ~t)
            s += w * scoring.syllable(d, touch)
        return s

    for sweep in range(sweeps):
        changed = 0
        for v in range(ROWS):
            if v in fixed_off or v in frozen or not uses[v]:
                continue
            items = []
            for c in uses[v]:
                o = 0
                for a in c.rows:
                    if a != v:
                        o |= font[a]
                items.append((c.weight, o, c.target))
            allow_v = allowed_pixels(font, v)
            best_g = font[v] & allow_v
            best_s = score(best_g, items)
            feasible = sorted(((w, t & ~o, t) for w, o, t in items if o & ~t == 0),
                              key=lambda x: -x[0])
            seen = set()
            for _, need, allow in feasible:
                if need in seen:
                    continue
                seen.add(need)
                g, a = need, allow
                for _, n2, a2 in feasible:
                    if (g | n2) & ~(a & a2) == 0:
                        g |= n2
                        a &= a2
                g &= allow_v
                s = score(g, items)
                if s > best_s + 1e-9:
                    best_g, best_s = g, s
            reach = 0
            for _, o, t in items:
                reach |= t & ~o
            reach &= allow_v
            improved = True
            while improved:
                improved = False
                cand = best_g | reach
                while cand:
                    m = cand & -cand
                    cand ^= m
                    s = score(best_g ^ m, items)
                    if s > best_s + 1e-9:
                        best_g, best_s = best_g ^ m, s
                        improved = True
            if best_g != font[v]:
                font[v] = best_g
                changed += 1
        log('  polish sweep %d: %d glyphs changed, %d KS identical'
            % (sweep + 1, changed, ks_identical(font, cases)))
        if not changed:
            break
    return font


# ---------------------------------------------- step 4: compromise shapes

# Initial set 7 serves both the ㅗ-compounds (ㅘ ㅙ ㅚ) and the ㅜ-compounds
# (ㅝ ㅞ ㅟ), and ㅢ, before a final.  Unifont sets the initial a row lower
# over the ㅗ-compounds than over the ㅜ-compounds, whose bar sits higher
# to leave the stem room above the final; a glyph between the two runs into
# the ㅜ bar.  So the set takes the higher shapes, those Unifont draws over
# ㅝ ㅞ ㅟ, and the ㅗ-compounds' vowels close up under them.
SET7_INITIALS = {initial_row(7, k) for k in range(1, 20)}
UPPER_VOWEL_ROWS = {medial_row(s, m) for s in (2, 3) for m in (15, 16, 17)}


def unifont_shapes(font, cases):
    """For each glyph, the shapes Unifont gives that jamo: each syllable's
    glyph split into its separate strokes, each stroke given to the jamo of
    the syllable whose current glyph covers most of it.  Returns, per font
    row, {shape: summed weight}."""
    shapes = [dict() for _ in range(ROWS)]
    # Who owns a stroke is judged by the glyphs as they stand, except that
    # the vowels drawn only after ㄱ and ㅋ (medial sets 0 and 2) are judged
    # by the same vowel of set 1 or 3: after ㄱ and ㅋ alone, the fit cannot
    # tell the consonant's strokes from the vowel's.
    guide = font[:]
    for st in (0, 2):
        for m in range(1, 22):
            guide[medial_row(st, m)] = font[medial_row(st + 1, m)]
    font = guide
    for c in cases:
        own = {a: 0 for a in c.rows}
        for part in parts(c.target):
            best = max(c.rows, key=lambda a: (popcount(part & font[a]),
                                              popcount(part & dilate(font[a]))))
            # Strokes that touch in Unifont's glyph are split where the
            # current glyphs tell them apart: a pixel lit by one glyph only
            # stays with it, the rest goes with the stroke's main jamo.
            rest = part
            for a in c.rows:
                if a == best:
                    continue
                mine = part & font[a]
                for b in c.rows:
                    if b != a:
                        mine &= ~font[b]
                own[a] |= mine
                rest &= ~mine
            own[best] |= rest
        for a, g in own.items():
            if g and (a not in SET7_INITIALS or c.rows[1] in UPPER_VOWEL_ROWS):
                shapes[a][g] = shapes[a].get(g, 0.0) + c.weight
    return shapes


def compromise(font, cases, fixed_off, log, scoring, sweeps=6, candidates=16, only=None):
    """Every glyph becomes a shape that Unifont draws for that jamo in some
    syllable, whole strokes only: where Unifont draws one jamo in two
    shapes that the sets cannot tell apart, the per-pixel fit takes a bit
    of each (a stroke doubled, a circle smeared); here the glyph takes one
    of them, the one that scores best over all its syllables with the other
    glyphs as they are, where jamo that run into each other cost extra.  The
    neighbouring glyphs then follow."""
    uses = [[] for _ in range(ROWS)]
    for c in cases:
        for a in c.rows:
            uses[a].append(c)
    for sweep in range(sweeps):
        shapes = unifont_shapes(font, cases)
        changed = 0
        for v in range(ROWS):
            if v in fixed_off or not uses[v] or not shapes[v] or (only and v not in only):
                continue
            items = []
            for c in uses[v]:
                o = 0
                for a in c.rows:
                    if a != v:
                        o |= font[a]
                items.append((c.weight, o, c.target))
            cands = sorted(shapes[v], key=lambda g: -shapes[v][g])[:candidates]
            # and the glyph one row higher or lower: a stroke that meets its
            # neighbour may do better moved than redrawn
            cur = font[v]
            if v not in fixed_off and cur:
                for moved in ((cur << 16) & FULL, cur >> 16):
                    if popcount(moved) == popcount(cur):
                        cands.append(moved)
            allow_v = allowed_pixels(font, v)
            cands = [g & allow_v for g in cands]
            best_g, best_s = None, None
            for g in cands:
                s = 0.0
                dg = dilate(g)
                for w, o, t in items:
                    d = popcount((g | o) ^ t)
                    touch = popcount(((dg & o) | (dilate(o) & g)) & ~t)
                    s += w * scoring.syllable(d, touch)
                if best_s is None or s > best_s + 1e-9:
                    best_g, best_s = g, s
            if best_g != font[v]:
                font[v] = best_g
                changed += 1
        log('  compromise sweep %d: %d glyphs changed, %d KS identical'
            % (sweep + 1, changed, ks_identical(font, cases)))
        if not changed:
            break
    return font


def total_score(font, cases, scoring):
    s = 0.0
    for c in cases:
        s += c.weight * scoring.syllable(popcount(compose_case(font, c) ^ c.target),
                                         contacts(font, c))
    return s


def tidy(font, fixed_off, cases, log):
    """Last touch: the jamo the line editor shows alone (an initial alone, a
    vowel alone, a vowel with a final and no initial) must show no specks.
    A group of fewer than 3 pixels standing on its own there is a piece of
    another shape of a stroke, which the fit kept because it joins up in
    most syllables.  Either it is joined to the stroke it belongs to (the
    gap pixels go to one of the glyphs of the form) or it is taken out,
    whichever scores better over all syllables."""
    for label, g, rows in lone_forms(font):
        for part in parts(g):
            if popcount(part) >= 3:
                continue
            owners = [r for r in rows if font[r] & part and r not in fixed_off]
            gap = dilate4(part) & dilate4(g & ~part) & ~g
            options = []
            for r in rows:
                if gap and r not in fixed_off:
                    joined = font[:]
                    joined[r] |= gap
                    options.append(joined)
            removed = font[:]
            for r in owners:
                removed[r] &= ~part
            options.append(removed)
            font[:] = max(options, key=lambda f: total_score(f, cases, COMPROMISE_STAGES[-1]))
            log('  tidy %s: %s' % (label, 'speck joined' if font[:] != options[-1]
                                   else 'speck removed'))
    return font
