// Reads the video memory back as characters: each cell whose bits are a
// glyph of the fonts (or the inverse of one) becomes that character.
// The terminal frontend draws with it and tests read the screen with it.
#pragma once
#include <cstddef>
#include <cstdint>

struct screen_cell {
    uint32_t ch;       // Unicode code point; 0xFFFD when no glyph matches
    uint8_t width;     // 1 half width, 2 first cell of a full-width pair, 0 its second cell
    uint8_t reversed;  // 1 when the cell is the inverse of the glyph
};

struct drawn_code;

// Nothing: the glyph lookup is made at build time.  Kept for callers that
// made sure of it before the first read.
void init_screen_reader();
// Reads the 80 cells of row (0-11) of the 16 KB video memory into out, a
// pair of cells that is a full-width glyph as one character of width 2
// and 0.  Changes nothing else.
void read_screen_row(const unsigned char* video, int row, screen_cell out[80]);
// The same, told what was drawn: a cell whose code (drawn_codes.h) is
// known and whose pixels are still that code's glyph, as drawn or
// inverted, reads as that code's character, where the pixels alone could
// be the glyph of another code too; every other cell reads as above.
void read_screen_row_as_drawn(const unsigned char* video, const drawn_code codes[80], int row,
                              screen_cell out[80]);
// The row as UTF-8 (reverse video not marked) into out, NUL-terminated,
// whole characters only, at most out_size - 1 bytes; returns its length
// (0 and nothing written when out_size is 0).
size_t screen_row_utf8(const unsigned char* video, int row, char* out, size_t out_size);
