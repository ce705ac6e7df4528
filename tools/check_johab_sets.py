#!/usr/bin/python3
"""Checks that johab_sets.py composes every syllable as the renderer does.

  check_johab_sets.py SYLLABLE_GLYPHS

Runs SYLLABLE_GLYPHS (the built tools/syllable_glyphs.cpp), which prints the
renderer's glyph for each of the 20 x 22 x 28 jamo slot triples, and
composes each triple again with johab_sets.compose from the committed
hanscreen/data/johapfont.hex, the file the renderer's font is built from.
Any glyph that differs is a set rule of johab_sets.py that is not the
renderer's: each is reported with the sets johab_sets.py chose and the
sets that do give the renderer's glyph.  Exits 0 when all agree, non-zero
when some differ or the program fails or prints too few triples.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from johab_sets import compose, from_grid, glyph_sets, initial_row, medial_row, final_row  # noqa: E402
from unifont_glyphs import read_hex_file  # noqa: E402

TRIPLES = 20 * 22 * 28
SHOWN = 20   # differing triples listed in full


def renderer_glyphs(program):
    """{(i, m, f): glyph} as the renderer draws them."""
    out = subprocess.run([program], capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        sys.exit('check_johab_sets: %s failed (%d): %s' % (program, out.returncode, out.stderr))
    glyphs = {}
    for line in out.stdout.splitlines():
        i, m, f, digits = line.split()
        glyphs[int(i), int(m), int(f)] = int(digits, 16)
    if len(glyphs) != TRIPLES:
        sys.exit('check_johab_sets: %d slot triples from %s, want %d' % (len(glyphs), program, TRIPLES))
    return glyphs


def sets_named(i, m, f, sets):
    """'initial 5, final 0': the sets of the jamo present."""
    return ', '.join('%s %d' % (name, s) for name, slot, s in
                     zip(('initial', 'medial', 'final'), (i, m, f), sets) if slot)


def sets_giving(font, i, m, f, glyph):
    """The sets, of the jamo present, whose glyphs OR to glyph."""
    found = []
    for si in range(8) if i else (0,):
        for sm in range(4) if m else (0,):
            for sf in range(4) if f else (0,):
                g = ((font[initial_row(si, i)] if i else 0) | (font[medial_row(sm, m)] if m else 0)
                     | (font[final_row(sf, f)] if f else 0))
                if g == glyph:
                    found.append('(%s)' % sets_named(i, m, f, (si, sm, sf)))
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    font = [from_grid(g) for _, g in read_hex_file('johapfont.hex')]
    differ = [(t, g) for t, g in sorted(renderer_glyphs(sys.argv[1]).items())
              if compose(font, *t) != g]
    for (i, m, f), g in differ[:SHOWN]:
        print('slots I%d M%d F%d: johab_sets.py takes (%s); the renderer draws %s'
              % (i, m, f, sets_named(i, m, f, glyph_sets(i, m, f)),
                 ' or '.join(sets_giving(font, i, m, f, g)) or 'none of the font\'s glyphs'))
    if differ:
        print('%d of %d slot triples composed unlike the renderer' % (len(differ), TRIPLES))
        return 1
    print('all %d slot triples composed as the renderer does' % TRIPLES)
    return 0


if __name__ == '__main__':
    sys.exit(main())
