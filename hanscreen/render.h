// The string renderers.
#pragma once
#include <cstdint>

// The renderer's wrap rule, for a pen at pixel (*x, *y) about to draw one
// glyph in a window of columns left..right: a half-width glyph wraps when
// it would start past column right, a full-width one (wide) when it would
// start at column right or beyond, both tested on the unsigned 16-bit
// x.  On a wrap moves the pen to column left of the next row and returns
// 1; else returns 0 and leaves the pen.  The renderer and the page box
// both lay text out by it, so a page is what the renderer draws.
int wrap_pen(int16_t* x, int16_t* y, int16_t left, int16_t right, int wide);

// Draws text from the cell (column, row) with the text state's
// attributes, wrapping at the text window's columns: ASCII half width,
// two-byte codes full width (symbols, blank hanja, syllables composed
// from the jamo font).  A private copy is converted from KS to Johab
// unless johab_input is set; the caller's string is not changed.  Leaves
// the position just after the last glyph; changes video memory and the
// position only.  No memory for the copy: fatal_error FATAL_NO_TEXT_COPY.
void draw_text(int16_t column, int16_t row, const char* text);
// The same with every byte, 0x80-0xFF included, a half-width engfont
// glyph and no conversion.  No memory for the copy: FATAL_NO_ASCII_COPY.
void draw_ascii_text(int16_t column, int16_t row, const char* text);
// Draws the engfont glyph of the low byte of c, with effects, at the
// cell; leaves the position at the cell (no wrap, no step).
void put_cell_char(int16_t column, int16_t row, uint16_t c);
// 1 when lead is the lead byte of a block of the symbol font, else 0.
int is_symbol_lead(uint8_t lead);
// 1 when (lead, trail) is a Johab hanja code (lead 0xE0-0xF9, a Johab
// trail byte), which draw_text shows as a blank pair of cells; else 0.
int is_hanja_code(uint8_t lead, uint8_t trail);

// Builds, into out, the full-width glyph that draw_text draws for the
// two-byte Johab code (lead, trail), before reverse video.  Returns 1 for
// a symbol, 2 for a hanja (blank), 0 for a composed syllable.
int build_wide_glyph(uint8_t lead, uint8_t trail, unsigned char out[32]);
