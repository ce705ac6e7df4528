// Glyph merge and reverse video.
#include "hanscreen/effects.h"

#include "hanscreen/text_state.h"

// destination[i] |= source[i] for the n bytes; source is unchanged.
void merge_glyph(const unsigned char* source, unsigned char* destination, int n) {
    for (int i = 0; i < n; ++i) destination[i] |= source[i];
}

// Inverts the n bytes in place.
void reverse_glyph(unsigned char* glyph, int n) {
    for (int i = 0; i < n; ++i) glyph[i] = (unsigned char)~glyph[i];
}

// Applies the attribute mask of the text state to a finished glyph of
// 16 or 32 bytes: inverted when reverse is set, else left as it is.
void apply_effects(unsigned char* glyph, int n) {
    if (text_state.attributes & reverse) reverse_glyph(glyph, n);
}
