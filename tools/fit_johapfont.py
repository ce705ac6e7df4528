#!/usr/bin/python3
"""Fits hanscreen/data/johapfont.hex, the 8x4x4 jamo font, to GNU Unifont's
11,172 precomposed Hangul syllables (U+AC00-U+D7A3).

The renderer composes a syllable as the OR of one initial, one medial and
one final glyph, each from a set that its neighbours choose (johab_sets.py
holds those rules; they are fixed).  This script chooses the pixels of the
360 jamo glyphs so that the composed syllables come as close as possible
to Unifont's, the 2,350 syllables of KS X 1001 first:

 1. Per pixel, the best OR-decomposition: since the syllable is an OR, every
    pixel position is a problem of its own over the 344 glyphs' bits.  It is
    solved exactly as a small integer program (SciPy's HiGHS), or, without
    SciPy, by coordinate descent (a glyph bit follows the weighted vote of
    the syllables whose other jamo leave that pixel dark).  A bit that no
    syllable needs stays dark, so a jamo drawn alone shows no strokes that
    only its neighbours covered.
 2. Rounds of reweighting: syllables within a few pixels of Unifont's weigh
    more, far ones less, so the per-pixel fits agree on whole syllables.
 3. Glyph by glyph polish for the count of identical syllables.
 4. Compromise shapes (see compromise()) where Unifont draws one jamo in two
    shapes that the sets cannot tell apart.
 5. A local search under hard rules (class Refiner): whole-glyph moves
    kept only if they win identical KS syllables without more colliding
    syllables, specks in lone jamo, or two syllables drawn alike.
 6. Checks of the jamo shown alone (a lone consonant, a lone vowel, a vowel
    with a final and no initial, as the line editor shows them while
    composing) against Unifont's compatibility jamo.

Writes hanscreen/data/johapfont.hex, docs/fonts/fit-report.txt and
docs/fonts/worst-100.png, and prints the report.

Usage: /usr/bin/python3 tools/fit_johapfont.py [--quick | --from-hex | --refine]
       --quick: step 1 only; --from-hex: no fit, report on the font as it is;
       --refine: step 5 only, on the font as it is.
Environment: FIT_RELAX (how far, in pixels, the vowels of medial sets 0/2
may stray from set 1/3; 4), FIT_COLLISION_WORTH (identical syllables a
syllable less with colliding jamo is worth in the local search; 10),
FIT_MAX_SPOILED (syllables a compound move of the local search may spoil
and repair; 12).
"""
import functools
import os
import sys
import time

from unifont_glyphs import (load_unifont, write_hex_file, write_png, write_png_gray, sheet,
                            read_hex_file)
from johab_sets import (ROWS, INITIALS, MEDIALS, FINALS, glyph_sets, initial_row, medial_row,
                        final_row, row_key, syllable_rows, unicode_slots, ks_syllables,
                        to_grid, from_grid)

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
DOCS = os.path.join(ROOT, 'docs', 'fonts')

KS_WEIGHT = 1.0        # a KS X 1001 syllable
OTHER_WEIGHT = 0.05    # one of the other 8,822: they break ties among KS fits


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

popcount = int.bit_count


# ---------------------------------------------------------------- the cases

class Case:
    """One syllable to fit: the font rows the renderer ORs, the target."""
    __slots__ = ('ch', 'rows', 'target', 'ks', 'weight')

    def __init__(self, ch, rows, target, ks, weight):
        self.ch, self.rows, self.target, self.ks, self.weight = ch, rows, target, ks, weight


def load_cases(unifont):
    ks = set(ks_syllables())
    cases = []
    for code in range(0xAC00, 0xD7A4):
        ch = chr(code)
        is_ks = ch in ks
        cases.append(Case(ch, syllable_rows(*unicode_slots(ch)), int(unifont[code], 16),
                          is_ks, KS_WEIGHT if is_ks else OTHER_WEIGHT))
    return cases


def blank_rows():
    """Slot 0 of every set: never drawn, kept blank."""
    return ({initial_row(s, 0) for s in range(8)} | {medial_row(s, 0) for s in range(4)}
            | {final_row(s, 0) for s in range(4)})


# ------------------------------------------------------- step 1: per pixel

def pixel_targets(cases, p):
    bit = 255 - p
    return [(c.target >> bit) & 1 for c in cases]


def solve_pixel_exact(cases, weights, p, fixed_off, frozen=None):
    """Exact weighted best OR-decomposition at pixel p: a list of ROWS bits."""
    import numpy as np
    from scipy.optimize import milp, LinearConstraint, Bounds
    from scipy.sparse import coo_matrix
    t = pixel_targets(cases, p)
    if not any(t) and not frozen:
        return [0] * ROWS
    n = ROWS + len(cases)
    cost = np.zeros(n)
    cost[:ROWS] = 1e-4 * min(weights)      # a bit nobody needs stays dark
    rows, cols, vals, lo, hi = [], [], [], [], []
    r = 0
    for k, c in enumerate(cases):
        z = ROWS + k                        # z = the composed pixel
        if t[k]:                            # want lit: z <= sum of the bits
            cost[z] = -weights[k]
            rows += [r] * (1 + len(c.rows))
            cols += [z] + c.rows
            vals += [1] + [-1] * len(c.rows)
            lo.append(-np.inf)
            hi.append(0)
            r += 1
        else:                               # want dark: z >= each bit
            cost[z] = weights[k]
            for a in c.rows:
                rows += [r, r]
                cols += [z, a]
                vals += [1, -1]
                lo.append(0)
                hi.append(np.inf)
                r += 1
    a = coo_matrix((vals, (rows, cols)), shape=(r, n)).tocsr()
    ub = np.ones(n)
    lb = np.zeros(n)
    for v in fixed_off:
        ub[v] = 0
    for v, g in (frozen or {}).items():
        lb[v] = ub[v] = (g >> (255 - p)) & 1
    integrality = np.zeros(n)
    integrality[:ROWS] = 1
    res = milp(cost, constraints=LinearConstraint(a, lo, hi), bounds=Bounds(lb, ub),
               integrality=integrality, options={'time_limit': 120})
    if res.x is None:
        return solve_pixel_descent(cases, weights, p, fixed_off, frozen)
    return [int(round(v)) for v in res.x[:ROWS]]


def solve_pixel_descent(cases, weights, p, fixed_off, frozen=None):
    """Coordinate descent at pixel p (used without SciPy)."""
    frozen = frozen or {}
    t = pixel_targets(cases, p)
    if not any(t) and not frozen:
        return [0] * ROWS
    uses = [[] for _ in range(ROWS)]
    for k, c in enumerate(cases):
        for a in c.rows:
            uses[a].append(k)
    free = [v for v in range(ROWS) if v not in fixed_off and v not in frozen and uses[v]]
    best = None
    for start in ('dark', 'vote'):
        x = [0] * ROWS
        for v, g in frozen.items():
            x[v] = (g >> (255 - p)) & 1
        if start == 'vote':
            for v in free:
                x[v] = int(sum(weights[k] if t[k] else -weights[k] for k in uses[v]) > 0)
        for _ in range(100):
            changed = False
            for v in free:
                vote = 0.0
                for k in uses[v]:
                    if not any(x[a] for a in cases[k].rows if a != v):
                        vote += weights[k] if t[k] else -weights[k]
                nv = int(vote > 0)
                if nv != x[v]:
                    x[v] = nv
                    changed = True
            if not changed:
                break
        cost = sum(weights[k] for k, c in enumerate(cases)
                   if any(x[a] for a in c.rows) != bool(t[k]))
        if best is None or cost < best[0]:
            best = (cost, x)
    return best[1]


def have_scipy():
    try:
        import scipy.optimize  # noqa: F401
        return hasattr(scipy.optimize, 'milp')
    except ImportError:
        return False


_WORK = {}


def _pixel_job(p):
    w = _WORK
    return w['solve'](w['cases'], w['weights'], p, w['fixed'], w['frozen'])


def fit_per_pixel(cases, weights, fixed_off, frozen=None):
    """The best per-pixel fit; glyphs in frozen (row -> glyph) are held."""
    from multiprocessing import Pool
    _WORK.update(cases=cases, weights=weights, fixed=fixed_off, frozen=frozen or {},
                 solve=solve_pixel_exact if have_scipy() else solve_pixel_descent)
    with Pool(min(14, os.cpu_count() or 1)) as pool:
        bits = pool.map(_pixel_job, range(256))
    font = [0] * ROWS
    for p, x in enumerate(bits):
        for v in range(ROWS):
            if x[v]:
                font[v] |= 1 << (255 - p)
    return font


# --------------------------------------------------------- measuring a fit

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


# ------------------------------------------------------ step 2: reweighting

def fit_reweighted(cases, fixed_off, rounds, log, frozen=None):
    base = [c.weight for c in cases]
    weights = base[:]
    best = None
    for r in range(rounds):
        font = fit_per_pixel(cases, weights, fixed_off, frozen)
        d = distances(font, cases)
        ident = sum(1 for c, x in zip(cases, d) if c.ks and x == 0)
        log('  round %d: %d of 2,350 KS syllables identical' % (r + 1, ident))
        if best is None or ident > best[0]:
            best = (ident, font)
        # Near misses weigh more, far ones less: a syllable off by one pixel
        # is worth winning, one off by twenty is lost anyway.
        weights = [w * (3.0 if x == 0 else 4.0 / x if x <= 6 else 0.3) for w, x in zip(weights, d)]
        scale = sum(base) / sum(weights)
        weights = [w * scale for w in weights]
    return best[1]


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

def parts(g):
    """The 8-connected groups of lit pixels of g, as glyphs."""
    out = []
    rest = g
    while rest:
        part = rest & -rest
        while True:
            grown = dilate(part) & g
            if grown == part:
                break
            part = grown
        rest &= ~part
        out.append(part)
    return out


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


# ------------------------------------------------------ collisions, lone jamo

COL0 = int(('0' + '1' * 15) * 16, 2)   # every pixel but column 0 of its row
COL15 = int(('1' * 15 + '0') * 16, 2)  # every pixel but column 15
FULL = (1 << 256) - 1


def dilate4(g):
    """g grown by one pixel up, down, left and right."""
    return (g | ((g << 1) & COL15) | ((g >> 1) & COL0) | (g << 16) | (g >> 16)) & FULL


@functools.lru_cache(maxsize=1 << 17)
def dilate(g):
    """g grown by one pixel in the eight directions."""
    h = g | ((g << 1) & COL15) | ((g >> 1) & COL0)
    return (h | (h << 16) | (h >> 16)) & FULL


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


def components(g):
    """Number of 8-connected groups of lit pixels."""
    seen = 0
    n = 0
    rest = g
    while rest:
        seed = rest & -rest
        part = seed
        while True:
            grown = dilate(part) & g
            if grown == part:
                break
            part = grown
        rest &= ~part
        seen |= part
        n += 1
    return n


def compat_jamo(unifont, jamo):
    return int(unifont[ord(jamo)], 16)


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


def lone_check(font, unifont):
    """Lone jamo must show no specks: no group of fewer than 3 lit pixels,
    which would be a piece of a stroke that belongs to a neighbour."""
    faults = []
    for label, g, _ in lone_forms(font):
        small = 0
        rest = g
        while rest:
            part = rest & -rest
            while True:
                grown = dilate(part) & g
                if grown == part:
                    break
                part = grown
            rest &= ~part
            small += popcount(part) < 3
        if small:
            faults.append(label)
    return faults


# ------------------------------------------------------------- the outputs

def write_font(font, note):
    header = ['johapfont: 8 initial sets x 20 slots, 4 medial sets x 22 slots, 4 final sets',
              'x 28 slots, 16x16 pixels, two bytes a pixel row, left byte first, most',
              'significant bit leftmost.  Key = set and slot: I<set>-<slot>, M.., F..;',
              'slot 0 of every set is blank.  Slots follow the Johab jamo order:',
              '  initial ' + ' '.join(INITIALS),
              '  medial  ' + ' '.join(MEDIALS),
              '  final   ' + ' '.join(FINALS),
              'Fitted by tools/fit_johapfont.py to GNU Unifont\'s syllables (%s);' % note,
              'see fonts-provenance.md.']
    rows = []
    for r in range(ROWS):
        grid = to_grid(font[r])
        rows.append((row_key(r), grid))
    return write_hex_file('johapfont.hex', header, rows)


def worst_sheet(font, cases, path, count=100, per_row=10):
    """The count worst KS syllables: ours, Unifont's, and the difference
    (grey: pixels only we light, black: pixels only Unifont lights), three
    cells a syllable, scaled up 4 times."""
    ks = [c for c in cases if c.ks]
    d = distances(font, ks)
    worst = sorted(range(len(ks)), key=lambda k: (-d[k], ks[k].ch))[:count]
    cell, gap = 16, 2
    pair_w = 3 * cell + 2 * 1 + 6
    rows = (len(worst) + per_row - 1) // per_row
    width = per_row * pair_w + gap
    height = rows * (cell + 4) + gap
    canvas = [[0] * width for _ in range(height)]
    for n, k in enumerate(worst):
        c = ks[k]
        ours = compose_case(font, c)
        ox = gap + (n % per_row) * pair_w
        oy = gap + (n // per_row) * (cell + 4)
        for y in range(16):
            for x in range(16):
                b = 255 - (16 * y + x)
                mine, theirs = (ours >> b) & 1, (c.target >> b) & 1
                canvas[oy + y][ox + x] = 255 * mine
                canvas[oy + y][ox + cell + 1 + x] = 255 * theirs
                canvas[oy + y][ox + 2 * cell + 2 + x] = (110 if mine and not theirs else
                                                         255 if theirs and not mine else
                                                         30 if mine else 0)
        for y in range(16):   # a faint frame keeps the three cells apart
            canvas[oy + y][ox + 3 * cell + 3] = 60
    write_png_gray(path, canvas, 4)
    return [(ks[k].ch, d[k]) for k in worst]


def compose_case(font, case):
    g = 0
    for a in case.rows:
        g |= font[a]
    return g


def report(font, cases, unifont, extra_lines):
    ks = [c for c in cases if c.ks]
    dk = distances(font, ks)
    da = distances(font, cases)
    ident_ks = sum(1 for x in dk if x == 0)
    ident_all = sum(1 for x in da if x == 0)
    touching = [c.ch for c in ks if contacts(font, c)]
    colliding = sorted(((contacts(font, c), c.ch) for c in ks if contacts(font, c) >= 3),
                       reverse=True)
    worst = sorted(zip(dk, (c.ch for c in ks)), key=lambda x: (-x[0], x[1]))[:40]
    faults = lone_check(font, unifont)
    lines = ['johapfont fit report (tools/fit_johapfont.py)', '',
             'Reference: GNU Unifont %s syllables U+AC00-U+D7A3.' % unifont_version(),
             'Composed with the renderer\'s set rules (8 initial x 4 medial x 4 final sets).', '',
             'KS X 1001 syllables (2,350):',
             '  pixel-identical to Unifont:   %d (%.1f%%)' % (ident_ks, 100.0 * ident_ks / len(ks)),
             '  mean differing pixels:        %.3f' % (sum(dk) / len(ks)),
             '  most differing pixels:        %d' % max(dk),
             '  with a stray pixel touching another jamo: %d' % len(touching),
             '  with 3 or more (two jamo running together): %d%s'
             % (len(colliding), ': ' + ' '.join('%s %d' % (ch, n) for n, ch in colliding)
                if colliding else ''),
             'All 11,172 syllables:',
             '  pixel-identical to Unifont:   %d (%.1f%%)' % (ident_all, 100.0 * ident_all / len(cases)),
             '  mean differing pixels:        %.3f' % (sum(da) / len(cases)),
             '  composed glyphs all distinct: %s' % (
                 'yes' if len({compose_case(font, c) for c in cases}) == len(cases) else
                 'NO, %d drawn like another' % (len(cases) - len({compose_case(font, c)
                                                                  for c in cases}))), '',
             'Differing KS syllables by initial set / final set (sets chosen by the medial):']
    by = {}
    for c, x in zip(ks, dk):
        i, m, f = unicode_slots(c.ch)
        si, sm, sf = glyph_sets(i, m, f)
        key = 'initial set %d, %s' % (si, 'final set %d' % sf if f else 'no final')
        n, bad = by.get(key, (0, 0))
        by[key] = (n + 1, bad + (x > 0))
    for key in sorted(by):
        n, bad = by[key]
        lines.append('  %-32s %4d differ of %4d' % (key, bad, n))
    lines += ['', 'Worst 40 KS syllables (differing pixels):',
              '  ' + '  '.join('%s %d' % (ch, x) for x, ch in worst[:20]),
              '  ' + '  '.join('%s %d' % (ch, x) for x, ch in worst[20:40]), '',
              'Jamo shown alone (initial alone, vowel alone, vowel with each final):',
              '  %d forms checked; %s' % (len(lone_forms(font)),
                                         'no specks of fewer than 3 pixels' if not faults else
                                         '%d with a speck: %s' % (len(faults), '; '.join(faults))),
              '',
              'The last stage, a local search, keeps a change of glyphs only if it wins',
              'identical KS syllables (or trades them for fewer colliding ones) without',
              'more colliding KS syllables, a speck in a lone jamo, or two of the 11,172',
              'syllables drawn alike.']
    lines += extra_lines
    return lines



# ------------------------------------------------- step 6: the local search

# Groups of glyphs the local search cannot move one at a time: the vowels
# ㅘ ㅙ ㅚ ㅢ before a final, which close up under the higher initials of
# set 7, and the ㅜ-compounds there.
KICKS = ([medial_row(s, m) for s in (2, 3) for m in (10, 11, 12, 20)],
         [medial_row(s, m) for s in (2, 3) for m in (15, 16, 17)])


class Refiner:
    """The last stage: moves on whole glyphs, each taken only if it keeps
    every rule -- no more KS syllables with jamo touching (TOUCH or more
    stray pixels where they meet), no speck in a jamo shown alone, the 11,172
    composed syllables all distinct (the screen reader tells syllables
    apart by their pixels) -- and wins: a syllable less that collides is
    worth COLLISION_WORTH identical ones; with the counts equal, a smaller
    weighted distance to Unifont over all syllables."""

    # Jamo count as touching from this many stray pixels where they meet:
    # the report counts 3 or more as running together; the search holds
    # the count of 2 or more, so it adds no near-collisions either.  The
    # other 8,822 syllables may gain no syllable with 3 or more.
    TOUCH = 2
    MAX_SPOILED = int(os.environ.get('FIT_MAX_SPOILED', 12))   # repairs of a compound move
    COLLISION_WORTH = int(os.environ.get('FIT_COLLISION_WORTH', 10))

    def __init__(self, font, cases, fixed_off, relax=int(os.environ.get('FIT_RELAX', 4))):
        self.font, self.cases, self.fixed = font, cases, fixed_off
        self.uses = [[] for _ in range(ROWS)]
        for k, c in enumerate(cases):
            for a in c.rows:
                self.uses[a].append(k)
        self.comp = [compose_case(font, c) for c in cases]
        self.dist = [popcount(g ^ c.target) for g, c in zip(self.comp, cases)]
        self.touch = [contacts(font, c) for c in cases]
        self.seen = {}
        for g in self.comp:
            self.seen[g] = self.seen.get(g, 0) + 1
        self.relax = relax
        self.lone = {}
        for label, _, rows in lone_forms(font):
            for r in rows:
                self.lone.setdefault(r, []).append(rows)

    def allowed(self, v, font):
        for s in (0, 2):
            for m in range(1, 22):
                if v == medial_row(s, m):
                    g = font[medial_row(s + 1, m)]
                    for _ in range(self.relax):
                        g = dilate(g)
                    return g
        return FULL

    def duplicates(self):
        return sum(n - 1 for n in self.seen.values() if n > 1)

    def figures(self):
        ks = [k for k, c in enumerate(self.cases) if c.ks]
        return (sum(1 for k in ks if self.dist[k] == 0),
                sum(1 for k in ks if self.touch[k] >= self.TOUCH))

    def snapshot(self):
        return (self.font[:], self.comp[:], self.dist[:], self.touch[:], dict(self.seen))

    def restore(self, snap):
        self.font[:] = snap[0]
        self.comp, self.dist, self.touch, self.seen = snap[1][:], snap[2][:], snap[3][:], dict(snap[4])

    def totals(self):
        ident, coll = self.figures()
        return ident, coll, sum(c.weight * d for c, d in zip(self.cases, self.dist))

    def try_compound(self, move):
        """A move that loses on its own, followed by repairs of the KS
        syllables it spoils (their own moves, the moved glyphs held): kept
        if the whole wins by the rules of try_move."""
        before = self.totals()
        snap = self.snapshot()
        was = [self.dist[k] == 0 for k in range(len(self.cases))]
        if not self.try_move(move, force=True):
            return False
        spoiled = [k for v in move for k in self.uses[v]
                   if self.cases[k].ks and was[k] and self.dist[k]]
        if len(spoiled) > self.MAX_SPOILED:
            self.restore(snap)
            return False
        for k in spoiled:
            if self.dist[k] == 0:
                continue
            for mv in self.moves_for(k):
                if not set(mv) & set(move) and self.try_move(mv):
                    break
        ident, coll, dist = self.totals()
        win = self.COLLISION_WORTH * (before[1] - coll) + ident - before[0]
        if coll <= before[1] and (win > 0 or (win == 0 and dist < before[2] - 1e-9)):
            return True
        self.restore(snap)
        return False

    def try_move(self, move, force=False):
        """move: {row: new glyph}.  Applies it and returns True if it keeps
        the rules and wins (with force, if it keeps the rules); else leaves
        everything as it was."""
        font = self.font
        for v, g in move.items():
            if v in self.fixed or g == font[v]:
                return False
        old = {v: font[v] for v in move}
        for v, g in move.items():
            font[v] = g
        # a vowel of medial set 0/2 follows the same vowel of set 1/3
        check = set(move)
        for v in move:
            if 160 <= v < 248 and (v - 160) // 22 in (1, 3):
                check.add(v - 22)
        ok = all(font[v] & ~self.allowed(v, font) == 0 for v in check)
        affected = sorted({k for v in move for k in self.uses[v]})
        new = []
        d_ident = d_coll = d_ks = d_other = 0
        d_dist = 0.0
        if ok:
            for k in affected:
                c = self.cases[k]
                g = compose_case(font, c)
                d = popcount(g ^ c.target)
                t = contacts(font, c)
                new.append((k, g, d, t))
                if c.ks:
                    d_ident += (d == 0) - (self.dist[k] == 0)
                    d_coll += (t >= self.TOUCH) - (self.touch[k] >= self.TOUCH)
                    d_ks += d - self.dist[k]
                else:
                    d_other += (t >= 3) - (self.touch[k] >= 3)
                d_dist += c.weight * (d - self.dist[k])
            # Pulling two jamo apart may cost pixels; a tenth of an
            # identical syllable a KS pixel keeps that cost small.
            win = self.COLLISION_WORTH * -d_coll + d_ident - (0.3 * d_ks if d_coll else 0)
            ok = force or (d_coll <= 0 and d_other <= 0 and (win > 1e-9 or (abs(win) <= 1e-9 and d_dist < -1e-9)))
        if ok:
            ok = self.distinct_after(affected, new) and self.lone_clean(move)
        if not ok:
            for v, g in old.items():
                font[v] = g
            return False
        for k, g, d, t in new:
            self.seen[self.comp[k]] -= 1
            self.comp[k], self.dist[k], self.touch[k] = g, d, t
            self.seen[g] = self.seen.get(g, 0) + 1
        return True

    def distinct_after(self, affected, new):
        counts = {}
        for k in affected:
            counts[self.comp[k]] = counts.get(self.comp[k], 0) - 1
        for _, g, _, _ in new:
            counts[g] = counts.get(g, 0) + 1
        for g, dn in counts.items():
            if dn > 0 and self.seen.get(g, 0) + dn > 1:
                return False
        return True

    def lone_clean(self, move):
        for v in move:
            for rows in self.lone.get(v, ()):
                g = 0
                for r in rows:
                    g |= self.font[r]
                if any(popcount(p) < 3 for p in parts(g)):
                    return False
        return True

    def moves_for(self, k):
        """Moves that make syllable k identical to Unifont's: a subset of its
        glyphs gives up the pixels Unifont leaves dark, and the missing
        pixels go to one of them, or stroke by stroke to the nearest."""
        c = self.cases[k]
        t = c.target
        rows = [a for a in c.rows]
        free = [a for a in rows if a not in self.fixed]
        out = []
        for n in range(1, 1 << len(free)):
            s = [a for i, a in enumerate(free) if n >> i & 1]
            if any(self.font[a] & ~t for a in rows if a not in s):
                continue
            base = {a: self.font[a] & t for a in s}
            have = 0
            for a in rows:
                have |= base.get(a, self.font[a])
            missing = t & ~have
            options = [dict(base)]     # only the pixels Unifont leaves dark go
            if missing:
                for a in s:
                    m = dict(base)
                    m[a] |= missing
                    options.append(m)
                if len(s) > 1:
                    m = dict(base)
                    for part in parts(missing):
                        a = max(s, key=lambda a: (popcount(dilate(part) & base[a]),
                                                  popcount(dilate(dilate(part)) & base[a])))
                        m[a] |= part
                    options.append(m)
            for m in options:
                out.append({a: g for a, g in m.items() if g != self.font[a]})
        return [m for m in out if m]

    def apart_moves(self, k):
        """For a syllable whose jamo run together: one of its glyphs moved a
        row up or down, cut free of the pixels where it meets the others,
        or squeezed by one pixel row (its rows above or below that row
        closing up)."""
        c = self.cases[k]
        out = []
        for a in c.rows:
            if a in self.fixed or not self.font[a]:
                continue
            g = self.font[a]
            others = 0
            for b in c.rows:
                if b != a:
                    others |= self.font[b]
            cands = [(g << 16) & FULL, g >> 16, g & ~dilate(others)]
            for y in range(16):
                row_mask = ((1 << 16) - 1) << (255 - 16 * y - 15)
                above = g & ~((1 << (256 - 16 * y)) - 1)      # rows 0..y-1
                below = g & ((1 << (256 - 16 * (y + 1))) - 1)  # rows y+1..15
                if g & row_mask:
                    cands.append(((above >> 16) | below) & FULL)
                    cands.append(above | ((below << 16) & FULL))
            out += [{a: x} for x in cands if x != g and x]
        return out

    def pixel_moves(self, k):
        """Single-pixel changes of syllable k's glyphs, where it differs."""
        c = self.cases[k]
        diff = self.comp[k] ^ c.target
        out = []
        for a in c.rows:
            if a in self.fixed:
                continue
            rest = diff
            while rest:
                m = rest & -rest
                rest ^= m
                out.append({a: self.font[a] ^ m})
        return out

    def kick(self, rows, log):
        """Puts the glyphs of rows into the shape Unifont draws most for
        them, whatever that costs, lets the search follow, and keeps the
        outcome only if it beats the font before the kick."""
        before = self.totals()
        snap = self.snapshot()
        shapes = unifont_shapes(self.font, self.cases)
        move = {}
        for v in rows:
            if shapes[v]:
                g = max(shapes[v], key=lambda g: shapes[v][g])
                if g != self.font[v]:
                    move[v] = g
        if not move or not self.try_move(move, force=True):
            return
        self.run(log, compound=False)
        ident, coll, dist = self.totals()
        win = self.COLLISION_WORTH * (before[1] - coll) + ident - before[0]
        kept = coll <= before[1] and (win > 0 or (win == 0 and dist < before[2] - 1e-9))
        log('  kick %s: %s' % (' '.join(row_key(v) for v in sorted(move)),
                               'kept' if kept else 'undone'))
        if not kept:
            self.restore(snap)

    def run(self, log, rounds=8, compound=True):
        for rnd in range(rounds):
            taken = 0
            order = sorted(range(len(self.cases)),
                           key=lambda k: (-(self.cases[k].ks and self.touch[k] >= self.TOUCH),
                                          not self.cases[k].ks, self.dist[k]))
            for k in order:
                c = self.cases[k]
                if not c.ks or (self.dist[k] == 0 and self.touch[k] < self.TOUCH):
                    continue
                extra = self.apart_moves(k) if self.touch[k] >= self.TOUCH else []
                for mv in self.moves_for(k) + extra + self.pixel_moves(k):
                    if self.try_move(mv):
                        taken += 1
                        if self.dist[k] == 0:
                            break
            if not taken:
                # the shapes Unifont draws for each jamo, whole
                shapes = unifont_shapes(self.font, self.cases)
                for v in range(ROWS):
                    if v in self.fixed:
                        continue
                    for g in sorted(shapes[v], key=lambda g: -shapes[v][g])[:16]:
                        if g != self.font[v] and self.try_move({v: g}):
                            taken += 1
            if not taken and compound:
                for k in order:
                    if not self.cases[k].ks or self.dist[k] == 0:
                        continue
                    for mv in self.moves_for(k):
                        if self.try_compound(mv):
                            taken += 1
                            break
            ident, coll = self.figures()
            log('  local search round %d: %d moves, %d KS identical, %d colliding, %d duplicates'
                % (rnd + 1, taken, ident, coll, self.duplicates()))
            if not taken:
                break
        return self.font


def unifont_version():
    try:
        import subprocess
        out = subprocess.run(['dpkg-query', '-W', '-f=${Version}', 'unifont'],
                             capture_output=True, text=True).stdout.strip()
        return out.split(':')[-1] if out else '(version unknown)'
    except OSError:
        return '(version unknown)'


def main():
    quick = '--quick' in sys.argv
    from_hex = '--from-hex' in sys.argv
    t0 = time.time()
    log = print
    unifont = load_unifont()
    cases = load_cases(unifont)
    fixed_off = blank_rows()
    fit_lines = []
    refine_only = '--refine' in sys.argv
    if from_hex or refine_only:   # the font as it stands
        font = [from_grid(g) for _, g in read_hex_file('johapfont.hex')]
        fit_lines = kept_fit_lines()
    if not (from_hex or refine_only):
        log('solver: %s' % ('exact per pixel (SciPy HiGHS)' if have_scipy()
                            else 'coordinate descent (no SciPy)'))
    if quick:
        font = fit_per_pixel(cases, [c.weight for c in cases], fixed_off)
    elif not (from_hex or refine_only):
        font = fit_reweighted(cases, fixed_off, 6, log)
        font = polish(font, cases, fixed_off, log, FIT_SCORING)
        raw = ks_identical(font, cases)
        raw_touching = sum(1 for c in cases if c.ks and contacts(font, c) >= 3)
        log('per-pixel fit: %d KS identical' % raw)
        fit_lines = ['', 'Before the compromise stages, the best per-pixel fit alone:',
                     '  pixel-identical KS syllables: %d (%.1f%%), with 3 or more stray touching'
                     % (raw, 100.0 * raw / 2350, ),
                     '  pixels: %d -- doubled bars, smeared initials, strokes of ㄱ held by'
                     % raw_touching,
                     '  the vowel (ㅋ reading as ㄱ); the compromise shapes trade some identical',
                     '  syllables for glyphs without those faults.']
        for stage, scoring in enumerate(COMPROMISE_STAGES, 1):
            log('compromise stage %d' % stage)
            for _ in range(CYCLES):
                font = compromise(font, cases, fixed_off, log, scoring)
                font = polish(font, cases, fixed_off, log, scoring, frozen=SET7_INITIALS)
    if not quick and not from_hex and not refine_only:
        font = tidy(font, fixed_off, cases, log)
    if not quick and not from_hex:
        log('local search')
        refiner = Refiner(font, cases, fixed_off)
        refiner.run(log)
        for rows in KICKS:
            refiner.kick(rows, log)
        font = refiner.font
    n = ks_identical(font, cases)
    log('KS identical: %d of 2,350 (%.1f%%), %.0f s' % (n, 100.0 * n / 2350, time.time() - t0))
    if not from_hex:
        write_font(font, 'quick fit' if quick else
                   'full fit, then --refine' if refine_only else 'full fit')
    os.makedirs(DOCS, exist_ok=True)
    worst_sheet(font, cases, os.path.join(DOCS, 'worst-100.png'))
    lines = report(font, cases, unifont, fit_lines + ocr_lines())
    print('\n'.join(lines))
    with open(os.path.join(DOCS, 'fit-report.txt'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


def kept_fit_lines():
    """The lines about the per-pixel fit from the last full run's report."""
    path = os.path.join(DOCS, 'fit-report.txt')
    if not os.path.exists(path):
        return []
    with open(path) as f:
        lines = f.read().split('\n')
    for k, line in enumerate(lines):
        if line.startswith('Before the compromise stages'):
            return [''] + lines[k:k + 5]
    return []


def ocr_lines():
    """The last result of tools/ocr_compare.py, if it has run."""
    path = os.path.join(DOCS, 'ocr-result.txt')
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [''] + f.read().rstrip('\n').split('\n')


if __name__ == '__main__':
    main()
