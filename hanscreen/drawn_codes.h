// The code each cell of the screen was last drawn with, kept by the
// renderers beside the pixels.  Where two codes share one glyph (Greek
// Alpha and Cyrillic A, a full-width shade and two half-width ones), the
// pixels cannot tell which was drawn; this record can, as long as the
// cell's pixels are still that code's glyph (the screen reader checks).
#pragma once
#include <cstdint>

const int DRAWN_ROWS = 12;
const int DRAWN_COLUMNS = 80;

enum : uint8_t {
    DRAWN_NONE = 0,   // nothing known: read the pixels
    DRAWN_HALF = 1,   // code is the byte of a half-width engfont glyph
    DRAWN_LEFT = 2,   // code is a two-byte code; this cell has its left half
    DRAWN_RIGHT = 3,  // ... and this one its right half
};

struct drawn_code {
    uint16_t code;
    uint8_t part;
};

extern drawn_code drawn_codes[DRAWN_ROWS][DRAWN_COLUMNS];
void reset_drawn_codes();  // every cell DRAWN_NONE (start, and a cleared screen); moves the video version

// Notes the code of a glyph just written by put_glyph at pixel (x, y)
// with the given width (1 half, 2 full); the cells that lie off the
// screen are not noted.  A cell whose record changes moves the video
// version (plat_video_written); nothing else changes.
void note_drawn_code(int16_t x, int16_t y, uint16_t code, int16_t width);
