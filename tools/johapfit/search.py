"""Step 5: the local search on whole glyphs under hard rules."""
from johab_sets import ROWS, medial_row, row_key

from .measure import compose_case, contacts, lone_forms
from .pixels import FULL, dilate, parts, popcount
from .shapes import unifont_shapes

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

    def __init__(self, font, cases, fixed_off, relax=4, collision_worth=10, max_spoiled=12):
        """relax: how far, in pixels, the vowels of medial sets 0/2 may stray
        from set 1/3; collision_worth: identical syllables a colliding
        syllable less is worth; max_spoiled: syllables a compound move may
        spoil and then repair.  font is changed in place as moves are taken."""
        self.font, self.cases, self.fixed = font, cases, fixed_off
        self.COLLISION_WORTH, self.MAX_SPOILED = collision_worth, max_spoiled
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
