// The constant font data and the tables that address it.
#pragma once
#include <cstdint>

extern const unsigned char engfont[256 * 16];       // code page 437, 8x16
extern const unsigned char johapfont[11520];        // 8x4x4 jamo sets, 16x16
extern const unsigned char symbol_font[1180 * 32];  // 16x16 symbols in symbol_blocks order

struct symbol_block {
    uint8_t lead;        // Johab lead byte
    uint8_t trail_base;  // trail byte of slot 0 (before the skip)
    uint8_t skip;        // slots skipped at the start of the block
    uint16_t offset;     // byte offset of the block in symbol_font
    uint16_t glyphs;     // glyphs in the block
};
extern const symbol_block symbol_blocks[7];

// 1 for a Johab trail byte of the symbol and hanja areas (0x31-0x7E,
// 0x91-0xFE), else 0.
int is_johab_trail(uint8_t t);
// The slot in its block of the symbol glyph for (block.lead, trail), the
// one slot rule of the renderer and the screen reader: trail - trail_base
// - skip, less 18 from trail 0x8A on outside block 0xD4, whose trails
// need not be Johab trail bytes.  -1 when the block has no glyph there (a
// skipped code, a trail outside the Johab trail ranges, a slot past the
// block's last glyph), so nothing is read outside symbol_font.  The glyph
// is the 32 bytes at symbol_font + block.offset + 32 * slot.
int symbol_slot(const symbol_block& block, uint8_t trail);

extern const uint8_t initial_index[32];
extern const uint8_t medial_index[32];
extern const uint8_t final_index[32];
