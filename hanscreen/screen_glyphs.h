// The screen reader's tables: which character each glyph of the fonts
// reads as.  tools/gen_screen_glyphs.cpp makes them at build time from the
// fonts and the renderer, so a start of the viewer builds nothing.
#pragma once
#include <cstdint>

// A glyph by its key (glyph_key of its bitmap) and the code that draws it,
// so that a reader can tell it from another glyph of the same key.
struct glyph_reading {
    uint64_t key;
    uint32_t ch;    // Unicode code point
    uint16_t code;  // engfont byte (half width) or two-byte code (full width)
};

// A full-width code and the character it reads as.
struct code_reading {
    uint16_t code;
    uint32_t ch;
};

// The key of an n-byte bitmap (FNV-1a, 64 bits): equal bitmaps have equal
// keys; a reader compares the bitmaps of equal keys too.  Changes nothing.
inline uint64_t glyph_key(const unsigned char* g, int n) {
    uint64_t h = 14695981039346656037u;
    for (int i = 0; i < n; i++) h = (h ^ g[i]) * 1099511628211u;
    return h;
}

// Each glyph of engfont and each full-width glyph the renderer draws that
// is neither blank nor solid, once (the first character entered for a
// bitmap keeps it), sorted by key.  None reads as U+FFFD, the reader's
// character for a cell that no glyph matches.
extern const glyph_reading half_glyph_readings[];
extern const int half_glyph_reading_count;
extern const glyph_reading wide_glyph_readings[];
extern const int wide_glyph_reading_count;
// Every full-width code entered with a glyph that is not blank or solid,
// sorted by code.
extern const code_reading wide_code_readings[];
extern const int wide_code_reading_count;
