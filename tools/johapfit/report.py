"""The fit's outputs: the .hex font, the report, the sheet of the worst
syllables."""
import os

from johab_sets import INITIALS, MEDIALS, FINALS, ROWS, glyph_sets, row_key, unicode_slots, to_grid
from unifont_glyphs import write_hex_file, write_png_gray

from .measure import compose_case, contacts, distances, lone_check, lone_forms


def write_font(font, note, path):
    """Writes the font to path, its header first; returns path.  The header
    says how the font was made (note: which run of the fitter)."""
    header = ['johapfont: 8 initial sets x 20 slots, 4 medial sets x 22 slots, 4 final sets',
              'x 28 slots, 16x16 pixels, two bytes a pixel row, left byte first, most',
              'significant bit leftmost.  Key = set and slot: I<set>-<slot>, M.., F..;',
              'slot 0 of every set is blank.  Slots follow the Johab jamo order:',
              '  initial ' + ' '.join(INITIALS),
              '  medial  ' + ' '.join(MEDIALS),
              '  final   ' + ' '.join(FINALS),
              'Fitted by tools/fit_johapfont.py to GNU Unifont\'s syllables (%s);' % note,
              'see fonts-provenance.md.  This file is the font\'s source: the build turns it',
              'into an array as it stands (tools/hex2c.cpp) and never runs the fitter, which',
              'is how the glyphs were made, not a step of the build.']
    rows = []
    for r in range(ROWS):
        grid = to_grid(font[r])
        rows.append((row_key(r), grid))
    return write_hex_file(path, header, rows)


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
    faults = lone_check(font)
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


def unifont_version():
    try:
        import subprocess
        out = subprocess.run(['dpkg-query', '-W', '-f=${Version}', 'unifont'],
                             capture_output=True, text=True).stdout.strip()
        return out.split(':')[-1] if out else '(version unknown)'
    except OSError:
        return '(version unknown)'


def kept_fit_lines(docs):
    """The lines about the per-pixel fit from the last full run's report."""
    path = os.path.join(docs, 'fit-report.txt')
    if not os.path.exists(path):
        return []
    with open(path) as f:
        lines = f.read().split('\n')
    for k, line in enumerate(lines):
        if line.startswith('Before the compromise stages'):
            return [''] + lines[k:k + 5]
    return []


def ocr_lines(docs):
    """The last result of tools/ocr_compare.py, if it has run."""
    path = os.path.join(docs, 'ocr-result.txt')
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [''] + f.read().rstrip('\n').split('\n')
