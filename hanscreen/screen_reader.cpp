// Reading the video memory back as characters.
//
// Every glyph the renderers can put on the screen is entered once into a
// lookup keyed by its bitmap: the 256 half-width glyphs of engfont, and the
// full-width glyphs that build_wide_glyph makes for every composed Hangul
// syllable, every lone jamo the line editor shows, and every symbol of the
// symbol font.  A cell is then read by looking its bits up, as drawn or
// inverted (reverse video).
//
// Ambiguities are settled towards what the viewer draws most:
// - a blank cell is a space, a solid cell a space in reverse video (never
//   the full block U+2588, whose glyph is solid too);
// - a blank full-width glyph (a hanja, a space symbol) is two spaces;
// - two cells that are each blank or solid are two spaces, plain or
//   reversed, never a full-width half block (a reverse-video bar ends so);
// - where a cell pair is both a full-width glyph and a non-blank
//   half-width glyph followed by another half-width glyph, the two
//   half-width glyphs win (frames are made of half-width box lines, and
//   some symbols are full-width box lines).
#include "hanscreen/screen_reader.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "hanscreen/fonts.h"
#include "hanscreen/render.h"
#include "platform/platform.h"

#include "hanscreen/screen_reader_tables.inc"

namespace {

const uint32_t NO_CHARACTER = 0xFFFD;

std::unordered_map<std::string, uint32_t> half_glyphs;   // 16 bytes -> code point
std::unordered_map<std::string, uint32_t> wide_glyphs;   // 32 bytes -> code point
bool reader_ready = false;

// Compatibility jamo of the Johab initial codes 2-20 and of the medial
// vowel slots 1-21 (the vowels are contiguous from U+314F).
const uint16_t initial_compat_jamo[19] = {
    0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141, 0x3142, 0x3143, 0x3145,
    0x3146, 0x3147, 0x3148, 0x3149, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E,
};

// Johab medial codes of the vowels ㅏ..ㅣ in Unicode order (the standard
// leaves 8-9, 16-17, 24-25 unassigned).
const uint8_t medial_codes[21] = {
    3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22, 23, 26, 27, 28, 29,
};

// Johab final code of Unicode trailing index 0..27 (0 = no final: fill 1;
// the standard skips code 18).
uint8_t final_code(int t) {
    if (t == 0) return 1;
    return (uint8_t)(t <= 16 ? t + 1 : t + 2);
}

bool all_bytes(const unsigned char* g, int n, unsigned char v) {
    for (int i = 0; i < n; i++)
        if (g[i] != v) return false;
    return true;
}

std::string key_of(const unsigned char* g, int n) {
    return std::string(reinterpret_cast<const char*>(g), (size_t)n);
}

std::string inverted_key_of(const unsigned char* g, int n) {
    std::string k(reinterpret_cast<const char*>(g), (size_t)n);
    for (char& c : k) c = (char)~(unsigned char)c;
    return k;
}

// Enters the glyph of one full-width code; the first character entered
// for a bitmap keeps it.  Blank glyphs stay out: they read as spaces.
void add_wide(uint16_t johab, uint32_t ch) {
    unsigned char g[32];
    std::memset(g, 0, sizeof g);
    build_wide_glyph((uint8_t)(johab >> 8), (uint8_t)(johab & 0xFF), g);
    if (all_bytes(g, 32, 0) || all_bytes(g, 32, 0xFF)) return;
    wide_glyphs.emplace(key_of(g, 32), ch);
}

void add_half(int b) {
    const unsigned char* g = engfont + 16 * b;
    if (all_bytes(g, 16, 0) || all_bytes(g, 16, 0xFF)) return;
    half_glyphs.emplace(key_of(g, 16), cp437_unicode[b]);
}

// KS code of a symbol code by the row-pair rule read backwards; 0 when the
// code lies outside the rows it covers.
uint16_t symbol_ks_code(uint8_t lead, uint8_t trail) {
    int pair = lead - 0xD9;
    if (trail >= 0x31 && trail <= 0x7E) return (uint16_t)(((0xA1 + 2 * pair) << 8) | (trail + 0x70));
    if (trail >= 0x91 && trail <= 0xA0) return (uint16_t)(((0xA1 + 2 * pair) << 8) | (trail + 0x5E));
    if (trail >= 0xA1 && trail <= 0xFE) return (uint16_t)(((0xA2 + 2 * pair) << 8) | trail);
    return 0;
}


struct cell_reading {
    uint32_t ch;
    uint8_t reversed;
    bool found;     // a glyph (or blank) matched
    bool blank;     // read as a space
};

cell_reading read_half(const unsigned char* g) {
    if (all_bytes(g, 16, 0)) return {0x20, 0, true, true};
    if (all_bytes(g, 16, 0xFF)) return {0x20, 1, true, true};
    auto it = half_glyphs.find(key_of(g, 16));
    if (it != half_glyphs.end()) return {it->second, 0, true, false};
    it = half_glyphs.find(inverted_key_of(g, 16));
    if (it != half_glyphs.end()) return {it->second, 1, true, false};
    return {NO_CHARACTER, 0, false, false};
}

cell_reading read_wide(const unsigned char* g) {
    auto it = wide_glyphs.find(key_of(g, 32));
    if (it != wide_glyphs.end()) return {it->second, 0, true, false};
    it = wide_glyphs.find(inverted_key_of(g, 32));
    if (it != wide_glyphs.end()) return {it->second, 1, true, false};
    return {NO_CHARACTER, 0, false, false};
}

// The 16 pixel rows of cell (column, row), as get_glyph reads them.
void cell_bits(const unsigned char* video, int column, int row, unsigned char out[16]) {
    for (int k = 0; k < 16; k++) {
        int y = 16 * row + k;
        out[k] = video[video_line_offset(y) + column];
    }
}

size_t put_utf8(uint32_t ch, char* out) {
    if (ch < 0x80) {
        out[0] = (char)ch;
        return 1;
    }
    if (ch < 0x800) {
        out[0] = (char)(0xC0 | (ch >> 6));
        out[1] = (char)(0x80 | (ch & 0x3F));
        return 2;
    }
    if (ch < 0x10000) {
        out[0] = (char)(0xE0 | (ch >> 12));
        out[1] = (char)(0x80 | ((ch >> 6) & 0x3F));
        out[2] = (char)(0x80 | (ch & 0x3F));
        return 3;
    }
    out[0] = (char)(0xF0 | (ch >> 18));
    out[1] = (char)(0x80 | ((ch >> 12) & 0x3F));
    out[2] = (char)(0x80 | ((ch >> 6) & 0x3F));
    out[3] = (char)(0x80 | (ch & 0x3F));
    return 4;
}

}  // namespace

void init_screen_reader() {
    if (reader_ready) return;
    half_glyphs.clear();
    wide_glyphs.clear();

    // ASCII first, so that a glyph shared with a code page 437 extra reads
    // as the ASCII character.
    for (int b = 0x21; b <= 0x7E; b++) add_half(b);
    for (int b = 0x80; b <= 0xFE; b++) add_half(b);
    for (int b = 0x01; b <= 0x1F; b++) add_half(b);
    add_half(0x7F);

    // Composed syllables, in Unicode order.
    for (int l = 0; l < 19; l++)
        for (int v = 0; v < 21; v++)
            for (int t = 0; t < 28; t++) {
                uint16_t johab = (uint16_t)(0x8000 | ((l + 2) << 10) | (medial_codes[v] << 5) | final_code(t));
                add_wide(johab, 0xAC00 + (uint32_t)((l * 21 + v) * 28 + t));
            }
    // A lone initial or a lone vowel, as the line editor shows a syllable
    // under composition (the other fields hold their fill codes).
    for (int l = 0; l < 19; l++)
        add_wide((uint16_t)(0x8000 | ((l + 2) << 10) | (2 << 5) | 1), initial_compat_jamo[l]);
    for (int v = 0; v < 21; v++)
        add_wide((uint16_t)(0x8000 | (1 << 10) | (medial_codes[v] << 5) | 1), 0x314F + (uint32_t)v);

    // Symbols: the signs of lead 0xD4, then the KS rows 0xA1-0xAC.
    for (int trail = 0x81; trail <= 0xFD; trail++)
        add_wide((uint16_t)(0xD400 | trail), d4_symbol_unicode[trail - 0x81]);
    for (const symbol_block& block : symbol_blocks) {
        if (block.lead < 0xD9) continue;
        for (int trail = 0x31; trail <= 0xFE; trail++) {
            if (trail > 0x7E && trail < 0x91) continue;
            if (symbol_slot(block, (uint8_t)trail) < 0) continue;
            uint16_t ks = symbol_ks_code(block.lead, (uint8_t)trail);
            if (ks == 0) continue;
            uint16_t ch = ks_symbol_unicode[((ks >> 8) - 0xA1) * 94 + ((ks & 0xFF) - 0xA1)];
            if (ch != 0) add_wide((uint16_t)((block.lead << 8) | trail), ch);
        }
    }
    reader_ready = true;
}

void read_screen_row(const unsigned char* video, int row, screen_cell out[80]) {
    init_screen_reader();
    unsigned char left[16], right[16], pair[32];
    int column = 0;
    while (column < 80) {
        cell_bits(video, column, row, left);
        cell_reading half = read_half(left);
        if (column < 79) {
            cell_bits(video, column + 1, row, right);
            for (int k = 0; k < 16; k++) {
                pair[2 * k] = left[k];
                pair[2 * k + 1] = right[k];
            }
            cell_reading wide = read_wide(pair);
            cell_reading next = read_half(right);
            bool take_wide = wide.found;
            if (take_wide && half.blank && next.blank) take_wide = false;
            if (take_wide && half.found && !half.blank && next.found) take_wide = false;
            if (take_wide) {
                out[column] = {wide.ch, 2, wide.reversed};
                out[column + 1] = {wide.ch, 0, wide.reversed};
                column += 2;
                continue;
            }
        }
        out[column] = {half.ch, 1, half.reversed};
        column++;
    }
}

size_t screen_row_utf8(const unsigned char* video, int row, char* out, size_t out_size) {
    if (out_size == 0) return 0;
    screen_cell cells[80];
    read_screen_row(video, row, cells);
    size_t n = 0;
    for (const screen_cell& cell : cells) {
        if (cell.width == 0) continue;
        char bytes[4];
        size_t k = put_utf8(cell.ch, bytes);
        if (n + k + 1 > out_size) break;
        std::memcpy(out + n, bytes, k);
        n += k;
    }
    out[n] = '\0';
    return n;
}
