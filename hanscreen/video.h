// Video mode switching and glyph transfer to and from video memory.
#pragma once
#include <cstdint>

void set_graphics_mode();   // video mode 6, 640x200, cleared
void set_text_mode();       // video mode 3
int put_glyph(int16_t x, int16_t y, const unsigned char* glyph, int16_t width);
int get_glyph(int16_t x, int16_t y, unsigned char* buffer, int16_t width);
