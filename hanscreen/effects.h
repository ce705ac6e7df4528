// Glyph merge and reverse video.
#pragma once
#include <cstdint>

const uint8_t reverse = 0x02;  // the reverse-video bit of text_state.attributes

// ORs the n bytes of source into destination; returns nothing, changes
// only destination.
void merge_glyph(const unsigned char* source, unsigned char* destination, int n);
// Inverts the n bytes of glyph in place; returns nothing.
void reverse_glyph(unsigned char* glyph, int n);
// Inverts the n bytes of a finished glyph in place when the text state's
// reverse bit is set, else leaves it; the text state is not changed.
void apply_effects(unsigned char* glyph, int n);
