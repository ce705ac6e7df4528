#!/usr/bin/python3
"""Fits hanscreen/data/johapfont.hex, the 8x4x4 jamo font, to GNU Unifont's
11,172 precomposed Hangul syllables (U+AC00-U+D7A3).

The committed .hex file is the font: the build reads it as it stands, and
this tool is how its glyphs were made, run by hand, never by the build.

The renderer composes a syllable as the OR of one initial, one medial and
one final glyph, each from a set that its neighbours choose (johab_sets.py
holds those rules; they are fixed).  This tool chooses the pixels of the
360 jamo glyphs so that the composed syllables come as close as possible
to Unifont's, the 2,350 syllables of KS X 1001 first (the steps are in
johapfit/, one module a step):

 1. Per pixel, the best OR-decomposition (johapfit.perpixel): since the
    syllable is an OR, every pixel position is a problem of its own over
    the 344 glyphs' bits.  It is solved exactly as a small integer program
    (SciPy's HiGHS), or, without SciPy, by coordinate descent (a glyph bit
    follows the weighted vote of the syllables whose other jamo leave that
    pixel dark).  A bit that no syllable needs stays dark, so a jamo drawn
    alone shows no strokes that only its neighbours covered.
 2. Rounds of reweighting: syllables within a few pixels of Unifont's weigh
    more, far ones less, so the per-pixel fits agree on whole syllables.
 3. Glyph by glyph polish for the count of identical syllables
    (johapfit.shapes).
 4. Compromise shapes where Unifont draws one jamo in two shapes that the
    sets cannot tell apart, then the tidy-up of the jamo shown alone.
 5. A local search under hard rules (johapfit.search): whole-glyph moves
    kept only if they win identical KS syllables without more colliding
    syllables, specks in lone jamo, or two syllables drawn alike.
 6. The report (johapfit.report), with the check of the jamo shown alone
    (a lone consonant, a lone vowel, a vowel with a final and no initial,
    as the line editor shows them while composing).

Writes the font, DOCS/fit-report.txt and DOCS/worst-100.png, and prints the
report.  Run /usr/bin/python3 tools/fit_johapfont.py --help for the flags.
"""
import argparse
import os
import sys
import time

from unifont_glyphs import UNIFONT_HEX, DATA_DIR, load_unifont, read_hex_file
from johab_sets import from_grid

from johapfit.cases import load_cases, blank_rows
from johapfit.measure import contacts, ks_identical
from johapfit.perpixel import fit_per_pixel, fit_reweighted, have_scipy
from johapfit.report import write_font, worst_sheet, report, kept_fit_lines, ocr_lines
from johapfit.search import KICKS, Refiner
from johapfit.shapes import COMPROMISE_STAGES, CYCLES, FIT_SCORING, SET7_INITIALS, compromise, polish, tidy

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
FONT = os.path.join(DATA_DIR, 'johapfont.hex')
DOCS = os.path.join(ROOT, 'docs', 'fonts')


def parse_args(argv):
    p = argparse.ArgumentParser(
        prog='fit_johapfont.py',
        description='Fits the jamo font to GNU Unifont\'s precomposed syllables. '
                    'Without a mode flag: the whole fit (steps 1-5; about six minutes on 14 cores). '
                    'The committed .hex file is the font; the build never runs this.')
    mode = p.add_mutually_exclusive_group()
    mode.add_argument('--quick', action='store_true',
                      help='step 1 only (one per-pixel fit), written as the font')
    mode.add_argument('--refine', action='store_true',
                      help='step 5 only, the local search on the font as it stands')
    mode.add_argument('--from-hex', action='store_true',
                      help='no fit: the report and sheet of the font as it stands')
    p.add_argument('--font', default=FONT,
                   help='the .hex font read by --refine/--from-hex and written by a fit '
                        '(default: %(default)s)')
    p.add_argument('--docs', default=DOCS,
                   help='folder of fit-report.txt, worst-100.png and ocr-result.txt '
                        '(default: %(default)s)')
    p.add_argument('--unifont', default=UNIFONT_HEX,
                   help='GNU Unifont\'s .hex file (default: %(default)s; Debian package unifont)')
    p.add_argument('--rounds', type=int, default=6,
                   help='reweighting rounds of the per-pixel fit (default: %(default)s)')
    p.add_argument('--relax', type=int, default=4,
                   help='pixels the vowels of medial sets 0/2 may stray from sets 1/3 '
                        'in the local search (default: %(default)s)')
    p.add_argument('--collision-worth', type=int, default=10,
                   help='identical syllables one colliding syllable less is worth in the '
                        'local search (default: %(default)s)')
    p.add_argument('--max-spoiled', type=int, default=12,
                   help='syllables a compound move of the local search may spoil and repair '
                        '(default: %(default)s)')
    p.add_argument('--workers', type=int, default=None,
                   help='processes for the per-pixel fit (default: the cores, at most 14)')
    args = p.parse_args(argv)
    args.font = os.path.abspath(args.font)
    args.docs = os.path.abspath(args.docs)
    return args


def full_fit(cases, fixed_off, args, log):
    """Steps 1-4: the per-pixel fit, the polish, the compromise stages and
    the tidy-up.  Returns the font and the report's lines about the
    per-pixel fit."""
    font = fit_reweighted(cases, fixed_off, args.rounds, log, workers=args.workers)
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
    font = tidy(font, fixed_off, cases, log)
    return font, fit_lines


def local_search(font, cases, fixed_off, args, log):
    """Step 5 on font; returns the searched font."""
    log('local search')
    refiner = Refiner(font, cases, fixed_off, relax=args.relax,
                      collision_worth=args.collision_worth, max_spoiled=args.max_spoiled)
    refiner.run(log)
    for rows in KICKS:
        refiner.kick(rows, log)
    return refiner.font


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    t0 = time.time()
    log = print
    if not os.path.exists(args.unifont):
        sys.exit('fit_johapfont.py: %s not found (install the Debian package unifont)'
                 % args.unifont)
    if (args.from_hex or args.refine) and not os.path.exists(args.font):
        sys.exit('fit_johapfont.py: %s not found' % args.font)
    unifont = load_unifont(args.unifont)
    cases = load_cases(unifont)
    fixed_off = blank_rows()
    fit_lines = []
    if args.from_hex or args.refine:   # the font as it stands
        font = [from_grid(g) for _, g in read_hex_file(args.font)]
        fit_lines = kept_fit_lines(args.docs)
    else:
        log('solver: %s' % ('exact per pixel (SciPy HiGHS)' if have_scipy()
                            else 'coordinate descent (no SciPy)'))
    if args.quick:
        font = fit_per_pixel(cases, [c.weight for c in cases], fixed_off, workers=args.workers)
    elif not (args.from_hex or args.refine):
        font, fit_lines = full_fit(cases, fixed_off, args, log)
    if not (args.quick or args.from_hex):
        font = local_search(font, cases, fixed_off, args, log)
    n = ks_identical(font, cases)
    log('KS identical: %d of 2,350 (%.1f%%), %.0f s' % (n, 100.0 * n / 2350, time.time() - t0))
    if not args.from_hex:
        write_font(font, 'quick fit' if args.quick else
                   'full fit, then --refine' if args.refine else 'full fit', args.font)
    os.makedirs(args.docs, exist_ok=True)
    worst_sheet(font, cases, os.path.join(args.docs, 'worst-100.png'))
    lines = report(font, cases, unifont, fit_lines + ocr_lines(args.docs))
    print('\n'.join(lines))
    with open(os.path.join(args.docs, 'fit-report.txt'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
