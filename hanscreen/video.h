// Video mode switching and glyph transfer to and from video memory.
#pragma once
#include <cstdint>

void set_graphics_mode();  // video mode 6, 640x200, cleared
void set_text_mode();      // video mode 3
// Stores (does not merge) the 16 (width 1) or 32 (any other width) bytes
// of glyph with its top-left corner at pixel (x, y), the low three bits
// of x ignored; a byte that falls off the screen is not written.  Always
// returns 0; changes only video memory.
int put_glyph(int16_t x, int16_t y, const unsigned char* glyph, int16_t width);
// Fills the 16 or 32 bytes at buffer from the addresses put_glyph would
// write, a byte off the screen as 0.  Always returns 0; changes only buffer.
int get_glyph(int16_t x, int16_t y, unsigned char* buffer, int16_t width);
