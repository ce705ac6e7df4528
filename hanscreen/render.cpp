// The string renderers: draw_text (ASCII, Hangul composed from the jamo
// font, symbols, blank hanja), draw_ascii_text and put_cell_char.
//
// All of them draw from the text state (position, window, attribute
// mask, conversion flag) and write every glyph with put_glyph.  Lines
// wrap at the window's columns only; nothing stops at the bottom of the
// window or the screen (put_glyph drops what falls off it).
#include "hanscreen/render.h"

#include <cstring>

#include "hancodes/codes.h"
#include "hanscreen/drawn_codes.h"
#include "hanscreen/effects.h"
#include "hanscreen/fonts.h"
#include "hanscreen/text_state.h"
#include "hanscreen/video.h"
#include "platform/platform.h"
#include "hanscreen/fatal_error.h"

namespace {

// The working glyph buffers, cleared before each glyph is built.
unsigned char half_buffer[16];
unsigned char wide_buffer[32];

// Start of set s in each block of johapfont (32 bytes a slot).
const int initial_set_bytes = 20 * 32;
const int medial_block = 8 * initial_set_bytes;  // 5,120
const int medial_set_bytes = 22 * 32;
const int final_block = medial_block + 4 * medial_set_bytes;  // 7,936
const int final_set_bytes = 28 * 32;

// Initial and final shape sets chosen by the medial slot M.
struct vowel_sets {
    uint8_t initial_no_final;
    uint8_t initial_with_final;
    uint8_t final_set;
};

const vowel_sets sets_by_medial[22] = {
    // Row 0 (no vowel).  Without a final this is the lone initial the line
    // editor shows: set 0.  With a final (only malformed text has one
    // without a vowel) the initial takes set 5 and the final set 0, the
    // shapes of a syllable with ㅏ, so the two jamo sit apart as they do
    // in 각 and overlap nothing.
    {0, 5, 0},
    {0, 5, 0},  // 1 ㅏ
    {0, 5, 2},  // 2 ㅐ
    {0, 5, 0},  // 3 ㅑ
    {0, 5, 2},  // 4 ㅒ
    {0, 5, 1},  // 5 ㅓ
    {0, 5, 2},  // 6 ㅔ
    {0, 5, 1},  // 7 ㅕ
    {0, 5, 2},  // 8 ㅖ
    {1, 6, 3},  // 9 ㅗ
    {3, 7, 0},  // 10 ㅘ
    {3, 7, 2},  // 11 ㅙ
    {3, 7, 1},  // 12 ㅚ
    {1, 6, 3},  // 13 ㅛ
    {2, 6, 3},  // 14 ㅜ
    {4, 7, 1},  // 15 ㅝ
    {4, 7, 2},  // 16 ㅞ
    {4, 7, 1},  // 17 ㅟ
    {2, 6, 3},  // 18 ㅠ
    {1, 6, 3},  // 19 ㅡ
    {3, 7, 1},  // 20 ㅢ
    {0, 5, 1},  // 21 ㅣ
};

const uint8_t initial_giyeok = 1;  // ㄱ and ㅋ take the short vowel shapes
const uint8_t initial_kieuk = 16;

const symbol_block* find_symbol_block(uint8_t lead) {
    for (const symbol_block& block : symbol_blocks)
        if (block.lead == lead) return &block;
    return nullptr;
}

// The symbol glyph of (lead, trail) into out (cleared by the caller).
// A code without a glyph (0xD931, the KS full-width space, gives slot
// 255; a trail byte outside the Johab trail ranges or past the block's
// last glyph) stays blank, so nothing is read outside symbol_font.
void build_symbol_glyph(const symbol_block& block, uint8_t trail, unsigned char out[32]) {
    const int slot = symbol_slot(block, trail);
    if (slot < 0) return;
    std::memcpy(out, symbol_font + block.offset + 32 * slot, 32);
}

// The syllable (lead, trail) composed from its jamo into out (cleared by
// the caller).  Bit 15 of the code is not examined; jamo codes with no
// slot contribute nothing.
void compose_syllable(uint8_t lead, uint8_t trail, unsigned char out[32]) {
    const uint8_t I = initial_index[(lead >> 2) & 0x1F];
    const uint8_t M = medial_index[((lead & 0x03) << 3) | (trail >> 5)];
    const uint8_t F = final_index[trail & 0x1F];

    const bool has_final = F != 0;
    int medial_set;
    if (I == initial_giyeok || I == initial_kieuk) medial_set = has_final ? 2 : 0;
    else medial_set = has_final ? 3 : 1;
    const vowel_sets& sets = sets_by_medial[M];
    const int initial_set = has_final ? sets.initial_with_final : sets.initial_no_final;

    if (I) merge_glyph(johapfont + initial_set * initial_set_bytes + 32 * I, out, 32);
    if (M) merge_glyph(johapfont + medial_block + medial_set * medial_set_bytes + 32 * M, out, 32);
    if (F) merge_glyph(johapfont + final_block + sets.final_set * final_set_bytes + 32 * F, out, 32);
}

// The wrap rule at the text window, on the text state's position.
void wrap_if_needed(bool wide) {
    wrap_pen(&text_state.pos_x, &text_state.pos_y, text_state.text_window.left, text_state.text_window.right, wide);
}

// The half-width path: wrap test, engfont glyph, effects, one cell on.
void draw_half_glyph(uint8_t b) {
    wrap_if_needed(false);
    std::memcpy(half_buffer, engfont + 16 * b, 16);
    apply_effects(half_buffer, 16);
    put_glyph(text_state.pos_x, text_state.pos_y, half_buffer, 1);
    note_drawn_code(text_state.pos_x, text_state.pos_y, b, 1);
    text_state.pos_x = (int16_t)(text_state.pos_x + 8);
}

// A private NUL-terminated copy of text through plat_alloc; the fatal
// exit with `code` when no memory is left.
char* copy_string(const char* text, int16_t code) {
    const size_t n = std::strlen(text) + 1;
    char* copy = (char*)plat_alloc(n);
    if (!copy) fatal_error(code, "");
    std::memcpy(copy, text, n);
    return copy;
}

}  // namespace

int wrap_pen(int16_t* x, int16_t* y, int16_t left, int16_t right, int wide) {
    const uint16_t at = (uint16_t)*x;
    const uint16_t limit = (uint16_t)(8 * right);
    if (!(wide ? at >= limit : at > limit)) return 0;
    *x = (int16_t)(8 * left);
    *y = (int16_t)(*y + 16);
    return 1;
}

int is_symbol_lead(uint8_t lead) {
    return find_symbol_block(lead) != nullptr;
}

int is_hanja_code(uint8_t lead, uint8_t trail) {
    return lead >= 0xE0 && lead <= 0xF9 && is_johab_trail(trail);
}

int build_wide_glyph(uint8_t lead, uint8_t trail, unsigned char out[32]) {
    std::memset(out, 0, 32);
    if (const symbol_block* block = find_symbol_block(lead)) {
        build_symbol_glyph(*block, trail, out);
        return 1;
    }
    if (is_hanja_code(lead, trail)) return 2;  // no hanja font: a blank pair of cells
    compose_syllable(lead, trail, out);
    return 0;
}

// Draws text from the cell (column, row), converting a copy from KS to
// Johab unless johab_input is set; the caller's string is not changed.
// Leaves the position just after the last glyph.
void draw_text(int16_t column, int16_t row, const char* text) {
    char* copy = copy_string(text, FATAL_NO_TEXT_COPY);
    if (text_state.johab_input == 0) string_ks_to_johab(copy);
    text_state.pos_x = (int16_t)(8 * column);
    text_state.pos_y = (int16_t)(16 * row);

    const unsigned char* p = (const unsigned char*)copy;
    while (*p) {
        const uint8_t b = *p;
        if (!is_wide_lead(b)) {
            draw_half_glyph(b);
            ++p;
            continue;
        }
        wrap_if_needed(true);
        const uint8_t t = p[1];  // a lead byte at the end takes the NUL as its trail
        // Symbols and hanja are never reversed; composed syllables are.
        if (build_wide_glyph(b, t, wide_buffer) == 0) apply_effects(wide_buffer, 32);
        put_glyph(text_state.pos_x, text_state.pos_y, wide_buffer, 2);
        note_drawn_code(text_state.pos_x, text_state.pos_y, (uint16_t)(b << 8 | t), 2);
        text_state.pos_x = (int16_t)(text_state.pos_x + 16);
        if (t == 0) break;
        p += 2;
    }
    plat_free(copy);
}

// Draws every byte of text, 0x80-0xFF included, as a half-width engfont
// glyph; no conversion.  Leaves the position just after the last glyph.
void draw_ascii_text(int16_t column, int16_t row, const char* text) {
    char* copy = copy_string(text, FATAL_NO_ASCII_COPY);
    text_state.pos_x = (int16_t)(8 * column);
    text_state.pos_y = (int16_t)(16 * row);
    for (const unsigned char* p = (const unsigned char*)copy; *p; ++p) draw_half_glyph(*p);
    plat_free(copy);
}

// One engfont glyph (the low byte of c) at the cell, with effects; the
// position is left at the cell, no wrap.
void put_cell_char(int16_t column, int16_t row, uint16_t c) {
    text_state.pos_x = (int16_t)(8 * column);
    text_state.pos_y = (int16_t)(16 * row);
    std::memcpy(half_buffer, engfont + 16 * (c & 0xFF), 16);
    apply_effects(half_buffer, 16);
    put_glyph(text_state.pos_x, text_state.pos_y, half_buffer, 1);
    note_drawn_code(text_state.pos_x, text_state.pos_y, (uint16_t)(c & 0xFF), 1);
}
