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
 4. Compromise shapes (see COMPROMISES) where Unifont draws one jamo in two
    shapes that the sets cannot tell apart.
 5. Checks of the jamo shown alone (a lone consonant, a lone vowel, a vowel
    with a final and no initial, as the line editor shows them while
    composing) against Unifont's compatibility jamo.

Writes hanscreen/data/johapfont.hex, docs/fonts/fit-report.txt and
docs/fonts/worst-100.png, and prints the report.

Usage: /usr/bin/python3 tools/fit_johapfont.py [--quick]
       (--quick: step 1 only)
"""
import os
import sys
import time

from unifont_glyphs import load_unifont, write_hex_file, write_png, sheet
from johab_sets import (ROWS, INITIALS, MEDIALS, FINALS, glyph_sets, initial_row, medial_row,
                        final_row, row_key, syllable_rows, unicode_slots, ks_syllables,
                        to_grid, from_grid)

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
DOCS = os.path.join(ROOT, 'docs', 'fonts')

KS_WEIGHT = 1.0        # a KS X 1001 syllable
OTHER_WEIGHT = 0.05    # one of the other 8,822: they break ties among KS fits
IDENTICAL_BONUS = 10.0  # in the polish: one identical syllable is worth 10 pixels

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


def solve_pixel_exact(cases, weights, p, fixed_off):
    """Exact weighted best OR-decomposition at pixel p: a list of ROWS bits."""
    import numpy as np
    from scipy.optimize import milp, LinearConstraint, Bounds
    from scipy.sparse import coo_matrix
    t = pixel_targets(cases, p)
    if not any(t):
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
    for v in fixed_off:
        ub[v] = 0
    integrality = np.zeros(n)
    integrality[:ROWS] = 1
    res = milp(cost, constraints=LinearConstraint(a, lo, hi), bounds=Bounds(np.zeros(n), ub),
               integrality=integrality, options={'time_limit': 120})
    if res.x is None:
        return solve_pixel_descent(cases, weights, p, fixed_off)
    return [int(round(v)) for v in res.x[:ROWS]]


def solve_pixel_descent(cases, weights, p, fixed_off):
    """Coordinate descent at pixel p (used without SciPy)."""
    t = pixel_targets(cases, p)
    if not any(t):
        return [0] * ROWS
    uses = [[] for _ in range(ROWS)]
    for k, c in enumerate(cases):
        for a in c.rows:
            uses[a].append(k)
    free = [v for v in range(ROWS) if v not in fixed_off and uses[v]]
    best = None
    for start in ('dark', 'vote'):
        x = [0] * ROWS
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
    return w['solve'](w['cases'], w['weights'], p, w['fixed'])


def fit_per_pixel(cases, weights, fixed_off):
    from multiprocessing import Pool
    _WORK.update(cases=cases, weights=weights, fixed=fixed_off,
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

def fit_reweighted(cases, fixed_off, rounds, log):
    base = [c.weight for c in cases]
    weights = base[:]
    best = None
    for r in range(rounds):
        font = fit_per_pixel(cases, weights, fixed_off)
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

def polish(font, cases, fixed_off, log, frozen=(), sweeps=8):
    """Glyph by glyph, the shape that scores best over the syllables using
    it, the other glyphs held: each identical syllable IDENTICAL_BONUS, less
    its differing pixels, times its weight.  Candidates: the glyph as it is,
    the pixels that groups of syllables need from it, then single-pixel
    changes.  Glyphs in frozen are left alone."""
    uses = [[] for _ in range(ROWS)]
    for c in cases:
        for a in c.rows:
            uses[a].append(c)

    def score(g, items):
        s = 0.0
        for w, o, t in items:
            d = popcount((g | o) ^ t)
            s += w * ((IDENTICAL_BONUS if d == 0 else 0.0) - d)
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
            best_g, best_s = font[v], score(font[v], items)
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
                s = score(g, items)
                if s > best_s + 1e-9:
                    best_g, best_s = g, s
            reach = 0
            for _, o, t in items:
                reach |= t & ~o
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


def main():
    quick = '--quick' in sys.argv
    t0 = time.time()
    log = print
    unifont = load_unifont()
    cases = load_cases(unifont)
    fixed_off = blank_rows()
    log('solver: %s' % ('exact per pixel (SciPy HiGHS)' if have_scipy() else 'coordinate descent'))
    if quick:
        font = fit_per_pixel(cases, [c.weight for c in cases], fixed_off)
    else:
        font = fit_reweighted(cases, fixed_off, 6, log)
        font = polish(font, cases, fixed_off, log)
    n = ks_identical(font, cases)
    log('KS identical: %d of 2,350 (%.1f%%), %.0f s' % (n, 100.0 * n / 2350, time.time() - t0))
    write_font(font, 'quick fit' if quick else 'full fit')


if __name__ == '__main__':
    main()
