// The constant font data and the tables that address it.
#pragma once
#include <cstdint>

extern const unsigned char engfont[256 * 16];      // code page 437, 8x16
extern const unsigned char johapfont[11520];       // 8x4x4 jamo sets, 16x16
extern const unsigned char symbol_font[1177 * 32]; // 16x16 symbols in symbol_blocks order

struct symbol_block {
    uint8_t lead;          // Johab lead byte
    uint8_t trail_base;    // trail byte of slot 0 (before the skip)
    uint8_t skip;          // slots skipped at the start of the block
    uint16_t offset;       // byte offset of the block in symbol_font
    uint16_t glyphs;       // glyphs in the block
};
extern const symbol_block symbol_blocks[7];

extern const uint8_t initial_index[32];
extern const uint8_t medial_index[32];
extern const uint8_t final_index[32];
