#!/usr/bin/env python3
"""Reads a page of real Korean words with tesseract twice: once drawn
through johapfont the way the renderer composes syllables (the OR of an
initial, a medial and a final glyph, each from the set the renderer's rules
choose), once drawn from GNU Unifont's own precomposed syllables.  Prints
the character recognition rate of each and writes them to
docs/fonts/ocr-result.txt (tools/fit_johapfont.py copies that into the fit
report).

The words: 40 Hangul words of two or three syllables from libhangul's hanja
dictionary (/usr/share/libhangul/hanja/hanja.txt), taken at even steps
through it, all of them KS X 1001 syllables.

Needs tesseract with its Korean data (Debian tesseract-ocr, tesseract-ocr-kor)
and ImageMagick.  Usage: python3 tools/ocr_compare.py [--keep DIR]
"""
import os
import subprocess
import sys
import tempfile

from unifont_glyphs import load_unifont, read_hex_file, write_png
from johab_sets import compose, unicode_slots, ks_syllables, to_grid, from_grid

HANJA_TXT = '/usr/share/libhangul/hanja/hanja.txt'
DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'docs', 'fonts')
WORDS = 40
PER_LINE = 5
SCALE = 4       # tesseract reads 16-pixel glyphs poorly; 64 pixels well
MARGIN = 24     # pixels at scale 1
LINE_PITCH = 24


def pick_words():
    ks = set(ks_syllables())
    words = []
    seen = set()
    with open(HANJA_TXT, encoding='utf-8') as f:
        for line in f:
            if line.startswith('#') or ':' not in line:
                continue
            w = line.split(':')[0]
            if 2 <= len(w) <= 3 and all(ch in ks for ch in w) and w not in seen:
                seen.add(w)
                words.append(w)
    step = len(words) // WORDS
    return [words[k * step + step // 2] for k in range(WORDS)]


def ours(font):
    return lambda ch: compose(font, *unicode_slots(ch))


def theirs(unifont):
    return lambda ch: int(unifont[ord(ch)], 16)


def page(lines, glyph_of):
    width = 2 * MARGIN + max(len(' '.join(l)) for l in lines) * 16
    height = 2 * MARGIN + len(lines) * LINE_PITCH
    canvas = [[0] * width for _ in range(height)]
    for n, words in enumerate(lines):
        x, y = MARGIN, MARGIN + n * LINE_PITCH
        for ch in ' '.join(words):
            if ch != ' ':
                for gy, row in enumerate(to_grid(glyph_of(ch))):
                    for gx, p in enumerate(row):
                        canvas[y + gy][x + gx] = p
            x += 16
    return canvas


def edit_distance(a, b):
    prev = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        cur = [i]
        for j, cb in enumerate(b, 1):
            cur.append(min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ca != cb)))
        prev = cur
    return prev[-1]


def recognition_rate(truth, text):
    """1 - (edit distance / characters), white space ignored."""
    t = ''.join(truth.split())
    o = ''.join(text.split())
    return max(0.0, 1.0 - edit_distance(t, o) / len(t))


def read_page(png):
    out = subprocess.run(['tesseract', png, '-', '-l', 'kor', '--psm', '6'],
                         capture_output=True, text=True, check=True)
    return out.stdout


def main():
    keep = sys.argv[sys.argv.index('--keep') + 1] if '--keep' in sys.argv else None
    words = pick_words()
    lines = [words[k:k + PER_LINE] for k in range(0, len(words), PER_LINE)]
    truth = '\n'.join(' '.join(l) for l in lines)
    font = [from_grid(g) for _, g in read_hex_file('johapfont.hex')]
    unifont = load_unifont()
    workdir = keep or tempfile.mkdtemp()
    os.makedirs(workdir, exist_ok=True)
    results = []
    for name, glyph_of in (('johapfont', ours(font)), ('unifont', theirs(unifont))):
        png = os.path.join(workdir, 'page-%s.png' % name)
        write_png(png, page(lines, glyph_of), SCALE)
        text = read_page(png)
        results.append((name, recognition_rate(truth, text), text))
    report = ['OCR check (tools/ocr_compare.py): tesseract -l kor --psm 6 on a page of %d words'
              % len(words),
              '(2-3 syllables each, from libhangul\'s hanja.txt), drawn at %dx:' % SCALE]
    for name, rate, _ in results:
        label = ('composed through johapfont' if name == 'johapfont'
                 else 'Unifont\'s precomposed syllables')
        report.append('  %-34s %.1f%% of characters recognised' % (label + ':', 100.0 * rate))
    report.append('Words: ' + ' '.join(words))
    print('\n'.join(report))
    for name, _, text in results:
        print('--- tesseract on the %s page:\n%s' % (name, text.strip()))
    os.makedirs(DOCS, exist_ok=True)
    with open(os.path.join(DOCS, 'ocr-result.txt'), 'w') as f:
        f.write('\n'.join(report) + '\n')


if __name__ == '__main__':
    main()
