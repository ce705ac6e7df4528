// The string renderers.
#pragma once
#include <cstdint>

void draw_text(int16_t column, int16_t row, const char* text);
void draw_ascii_text(int16_t column, int16_t row, const char* text);
void put_cell_char(int16_t column, int16_t row, uint16_t c);
int is_symbol_lead(uint8_t lead);
int is_hanja_code(uint8_t lead, uint8_t trail);

// Builds, into out, the full-width glyph that draw_text draws for the
// two-byte Johab code (lead, trail), before reverse video.  Returns 1 for
// a symbol, 2 for a hanja (blank), 0 for a composed syllable.
int build_wide_glyph(uint8_t lead, uint8_t trail, unsigned char out[32]);
