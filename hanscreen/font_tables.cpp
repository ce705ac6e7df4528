// The tables that address the fonts: the symbol blocks of symbol_font
// and the jamo index tables of johapfont.
#include "hanscreen/fonts.h"

// One row a symbol lead byte.  slot = trail - trail_base - skip, less 18
// for trail bytes from 0x8A on outside block 0xD4 (Johab trail bytes
// skip 0x7F-0x90).  Block 0xD9 skips its first code (0xD931, the KS
// full-width space), which has no glyph, and ends with the euro sign, the
// registered sign and the circled ㉾ (KS 0xA2E6-0xA2E8), which KS X 1001
// gained after its first edition.
const symbol_block symbol_blocks[7] = {
    // lead  base  skip  offset  glyphs
    {0xD4, 0x80, 1, 0, 125},      // trails 0x81-0xFD: full-width pictures, shades, box lines
    {0xD9, 0x31, 1, 4000, 165},   // KS rows 0xA1 (from its 2nd code), 0xA2 (to 0xA2E8)
    {0xDA, 0x31, 0, 9280, 188},   // KS rows 0xA3, 0xA4
    {0xDB, 0x31, 0, 15296, 162},  // KS rows 0xA5, 0xA6
    {0xDC, 0x31, 0, 20480, 188},  // KS rows 0xA7, 0xA8
    {0xDD, 0x31, 0, 26496, 177},  // KS rows 0xA9, 0xAA
    {0xDE, 0x31, 0, 32160, 175},  // KS rows 0xAB, 0xAC
};

int is_johab_trail(uint8_t t) {
    return (t >= 0x31 && t <= 0x7E) || (t >= 0x91 && t <= 0xFE);
}

int symbol_slot(const symbol_block& block, uint8_t trail) {
    uint8_t slot = (uint8_t)(trail - block.trail_base - block.skip);
    if (block.lead != 0xD4) {
        if (!is_johab_trail(trail)) return -1;
        if (trail >= 0x8A) slot = (uint8_t)(slot - 18);
    }
    return slot < block.glyphs ? slot : -1;
}

// 5-bit Johab jamo code -> slot of johapfont; 0 for the fill code and
// the codes the standard leaves unassigned.
const uint8_t initial_index[32] = {
    0, 0,                                // 0 unused, 1 fill
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10,       // 2-11: ㄱ ㄲ ㄴ ㄷ ㄸ ㄹ ㅁ ㅂ ㅃ ㅅ
    11, 12, 13, 14, 15, 16, 17, 18, 19,  // 12-20: ㅆ ㅇ ㅈ ㅉ ㅊ ㅋ ㅌ ㅍ ㅎ
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,     // 21-31 unassigned
};

const uint8_t medial_index[32] = {
    0, 0, 0,                 // 0, 1 unused, 2 fill
    1, 2, 3, 4, 5,           // 3-7: ㅏ ㅐ ㅑ ㅒ ㅓ
    0, 0,                    // 8, 9 unassigned
    6, 7, 8, 9, 10, 11,      // 10-15: ㅔ ㅕ ㅖ ㅗ ㅘ ㅙ
    0, 0,                    // 16, 17 unassigned
    12, 13, 14, 15, 16, 17,  // 18-23: ㅚ ㅛ ㅜ ㅝ ㅞ ㅟ
    0, 0,                    // 24, 25 unassigned
    18, 19, 20, 21,          // 26-29: ㅠ ㅡ ㅢ ㅣ
    0, 0,                    // 30, 31 unassigned
};

const uint8_t final_index[32] = {
    0, 0,                                                   // 0 unused, 1 fill
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,  // 2-17: ㄱ ㄲ ㄳ ㄴ ㄵ ㄶ ㄷ ㄹ ㄺ ㄻ ㄼ ㄽ ㄾ ㄿ ㅀ ㅁ
    0,                                                      // 18 unassigned
    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,             // 19-29: ㅂ ㅄ ㅅ ㅆ ㅇ ㅈ ㅊ ㅋ ㅌ ㅍ ㅎ
    0, 0,                                                   // 30, 31 unassigned
};
