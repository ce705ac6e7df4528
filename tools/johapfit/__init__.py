"""The johapfont fitter, in the order it runs (tools/fit_johapfont.py is
the command line):

  cases     the 11,172 Unifont syllables to fit, as font rows and targets
  pixels    bit operations on 256-bit glyphs (growing, splitting)
  measure   how far a font is from Unifont: distances, contacts, lone jamo
  perpixel  step 1-2: the exact per-pixel OR-decomposition and reweighting
  shapes    step 3-4: the glyph by glyph polish and the compromise shapes
  search    step 5: the local search under hard rules
  report    the .hex file, the report and the sheet of the worst syllables

Nothing here is a build step: the committed hanscreen/data/johapfont.hex is
the font, and this package is how it was made.
"""
