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

void draw_text(int16_t column, int16_t row, const char* text);
void draw_ascii_text(int16_t column, int16_t row, const char* text);
void put_cell_char(int16_t column, int16_t row, uint16_t c);
int is_symbol_lead(uint8_t lead);
int is_hanja_code(uint8_t lead, uint8_t trail);

// Builds, into out, the full-width glyph that draw_text draws for the
// two-byte Johab code (lead, trail), before reverse video.  Returns 1 for
// a symbol, 2 for a hanja (blank), 0 for a composed syllable.
int build_wide_glyph(uint8_t lead, uint8_t trail, unsigned char out[32]);
