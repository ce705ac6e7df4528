// Glyph merge and reverse video.
#pragma once
#include <cstdint>

const uint8_t reverse = 0x02;   // the reverse-video bit of text_state.attributes

void merge_glyph(const unsigned char* source, unsigned char* destination, int n);
void reverse_glyph(unsigned char* glyph, int n);
void apply_effects(unsigned char* glyph, int n);
