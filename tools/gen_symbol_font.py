#!/usr/bin/env python3
"""Generates hanscreen/data/symbol_font.hex: the 1,180 full-width (16x16)
symbol glyphs, block after block in the order of `symbol_blocks`:

  lead 0xD4, trails 0x81-0xFD: 125 signs of our own (the code page 437
      pictures, shades, box-drawing lines and blocks, and a few others);
  leads 0xD9-0xDE: KS X 1001 rows 0xA1-0xAC, two rows a lead byte, in the
      order of their Johab codes (the row-pair rule of the KS-to-Johab
      conversion); 0xD9 starts at trail 0x32 since the full-width space
      0xA1A1 has no glyph, and ends at trail 0xE8 (KS 0xA2E8, the last
      code of row 0xA2 with a character).

The character of each KS code is the one kalmprep writes for it
(tools/ks_characters.py).

Each glyph is GNU Unifont's glyph of the character: a 16-wide one as it
is, an 8-wide one centred in the cell -- except shades, which are tiled,
and box-drawing lines and blocks, which are stretched so that they still
join cell to cell at full width.  A KS code that KS X 1001 leaves empty
gets a blank glyph, and so does the Hangul filler 0xA4D4, which has no
ink.

Usage: python3 tools/gen_symbol_font.py
"""
import sys

from ks_characters import ks_characters
from unifont_glyphs import load_unifont, hex_to_grid, blank, widen, write_hex_file

# The 125 signs of lead 0xD4, trail 0x81 first.
D4_SIGNS = (
    # code page 437 pictures of 0x01-0x1F, then 0x7F
    '☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼' '⌂'
    # code page 437 0xB0-0xDF: shades, box-drawing lines, blocks
    '░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀'
    # code page 437 0xE0-0xFE: Greek letters and mathematical signs
    'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■'
    # a few other signs
    '◆◇□▪▫◎★☆♤♡♢♧✓✗'
)
assert len(D4_SIGNS) == 125, len(D4_SIGNS)

# (lead byte, first KS row, number of glyphs) of the KS symbol blocks.
KS_BLOCKS = ((0xD9, 0xA1, 165), (0xDA, 0xA3, 188), (0xDB, 0xA5, 162),
             (0xDC, 0xA7, 188), (0xDD, 0xA9, 177), (0xDE, 0xAB, 175))

# Unifont draws the soft hyphen (KS 0xA1A9) as a dotted box with "SHY" in
# it, a picture of an invisible character; KS text means a visible hyphen.
SUBSTITUTES = {'\u00AD': '\u2010'}
# Characters that show nothing, which Unifont draws as a dotted box with
# their abbreviation: the Hangul filler (KS 0xA4D4).
INVISIBLE = {'\u3164'}

SHADES = '░▒▓'
BLOCKS = '█▄▌▐▀'


def is_box_line(ch):
    # Box-drawing lines, and the horizontal bar, which full-width fonts
    # draw across the whole cell so that a row of them makes one line.
    return 0x2500 <= ord(ch) <= 0x257F or ch == '―'


def full_width(unifont, ch):
    ch = SUBSTITUTES.get(ch, ch)
    digits = unifont.get(ord(ch))
    if digits is None:
        sys.exit('no Unifont glyph for U+%04X' % ord(ch))
    g = hex_to_grid(digits)
    if len(g[0]) == 16:
        return g
    if ch in SHADES:
        return [row + row for row in g]                      # the pattern tiles
    if ch in BLOCKS:
        return [[p for p in row for _ in (0, 1)] for row in g]  # each column twice
    if is_box_line(ch):
        # Arms leave the narrow cell at columns 0 and 7: carry them on for
        # four more columns each side, the crossing lands in the middle.
        return [[row[0]] * 4 + row + [row[7]] * 4 for row in g]
    return widen(g)


def ks_to_johab_symbol(first_lead, base_row, row, trail):
    """The row-pair rule of the KS-to-Johab conversion."""
    p, second = divmod(row - base_row, 2)
    lead = first_lead + p
    if second:
        return lead, trail
    return lead, trail - 0x70 if trail <= 0xEE else trail - 0x5E


def symbol_slot(lead, trail, base, skip):
    """The renderer's slot arithmetic, to check the order we write."""
    n = (trail - base - skip) & 0xFF
    if lead != 0xD4 and trail >= 0x8A:
        n = (n - 18) & 0xFF
    return n


def ks_block(unifont, characters, lead, first_row, count):
    rows = []
    for row in (first_row, first_row + 1):
        for trail in range(0xA1, 0xFF):
            jl, jt = ks_to_johab_symbol(0xD9, 0xA1, row, trail)
            assert jl == lead
            if (row, trail) == (0xA1, 0xA1):
                continue                              # full-width space: no glyph
            ch = characters.get((row, trail))         # None: a code KS X 1001 leaves empty
            glyph = full_width(unifont, ch) if ch and ch not in INVISIBLE else blank()
            skip = 1 if lead == 0xD9 else 0
            assert symbol_slot(jl, jt, 0x31, skip) == len(rows)
            rows.append(('%02X%02X' % (jl, jt), glyph))
            if len(rows) == count:
                return rows
    return rows


def main():
    unifont = load_unifont()
    characters = ks_characters()
    rows = []
    for i, ch in enumerate(D4_SIGNS):
        trail = 0x81 + i
        assert symbol_slot(0xD4, trail, 0x80, 1) == i
        rows.append(('D4%02X' % trail, full_width(unifont, ch)))
    for lead, first_row, count in KS_BLOCKS:
        block = ks_block(unifont, characters, lead, first_row, count)
        assert len(block) == count
        rows += block
    assert len(rows) == 1180
    header = ['symbol font: 1,180 glyphs of 16x16 pixels, two bytes a pixel row, left byte',
              'first, most significant bit leftmost.  Key = the Johab symbol code.',
              'Blocks: D4 (125), D9 (165, from D932), DA (188), DB (162), DC (188), DD (177), DE (175).',
              'Generated by tools/gen_symbol_font.py from GNU Unifont; see fonts-provenance.md.']
    path = write_hex_file('symbol_font.hex', header, rows)
    print('wrote', path)


if __name__ == '__main__':
    main()
