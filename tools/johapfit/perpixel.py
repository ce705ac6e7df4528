"""Steps 1 and 2: the best per-pixel OR-decomposition, and rounds of
reweighting towards whole identical syllables."""
import os

from johab_sets import ROWS

from .measure import distances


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


def fit_per_pixel(cases, weights, fixed_off, frozen=None, workers=None):
    """The best per-pixel fit; glyphs in frozen (row -> glyph) are held.
    The 256 pixels are solved by a pool of `workers` processes (at most 14
    when not given); the result does not depend on their number."""
    from multiprocessing import Pool
    _WORK.update(cases=cases, weights=weights, fixed=fixed_off, frozen=frozen or {},
                 solve=solve_pixel_exact if have_scipy() else solve_pixel_descent)
    with Pool(workers or min(14, os.cpu_count() or 1)) as pool:
        bits = pool.map(_pixel_job, range(256))
    font = [0] * ROWS
    for p, x in enumerate(bits):
        for v in range(ROWS):
            if x[v]:
                font[v] |= 1 << (255 - p)
    return font


# ------------------------------------------------------ step 2: reweighting


def fit_reweighted(cases, fixed_off, rounds, log, frozen=None, workers=None):
    base = [c.weight for c in cases]
    weights = base[:]
    best = None
    for r in range(rounds):
        font = fit_per_pixel(cases, weights, fixed_off, frozen, workers)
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
