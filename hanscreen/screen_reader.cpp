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

#include "hancodes/codes.h"
#include "hanscreen/drawn_codes.h"
#include "hanscreen/fonts.h"
#include "hanscreen/render.h"
#include "platform/platform.h"

#include "hanscreen/screen_reader_tables.inc"

namespace {

const uint32_t NO_CHARACTER = 0xFFFD;

std::unordered_map<std::string, uint32_t> half_glyphs;   // 16 bytes -> code point
std::unordered_map<std::string, uint32_t> wide_glyphs;   // 32 bytes -> code point
std::unordered_map<uint16_t, uint32_t> wide_characters;  // two-byte code -> code point, every code entered
bool reader_ready = false;

// Compatibility jamo of the Johab initial codes 2-20 and of the medial
// vowel slots 1-21 (the vowels are contiguous from U+314F).
const uint16_t initial_compat_jamo[19] = {
    0x3131,
    0x3132,
    0x3134,
    0x3137,
    0x3138,
    0x3139,
    0x3141,
    0x3142,
    0x3143,
    0x3145,
    0x3146,
    0x3147,
    0x3148,
    0x3149,
    0x314A,
    0x314B,
    0x314C,
    0x314D,
    0x314E,
};

// The medial field (bits 9-5) of a Johab code.
const uint16_t MEDIAL_BITS = 0x03E0;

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
    wide_characters.emplace(johab, ch);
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
    bool found;  // a glyph (or blank) matched
    bool blank;  // read as a space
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
    wide_characters.clear();

    // ASCII first, so that a glyph shared with a code page 437 extra reads
    // as the ASCII character.
    for (int b = 0x21; b <= 0x7E; b++) add_half(b);
    for (int b = 0x80; b <= 0xFE; b++) add_half(b);
    for (int b = 0x01; b <= 0x1F; b++) add_half(b);
    add_half(0x7F);

    // Composed syllables, in Unicode order.
    for (uint32_t ch = 0xAC00; ch <= 0xD7A3; ch++) add_wide(johab_of_syllable(ch), ch);
    // A lone initial or a lone vowel, as the line editor shows a syllable
    // under composition (the other fields hold their fill codes).
    for (int l = 0; l < 19; l++)
        add_wide((uint16_t)(0x8000 | ((l + 2) << 10) | (2 << 5) | 1), initial_compat_jamo[l]);
    for (int v = 0; v < 21; v++) {
        uint16_t vowel = johab_of_syllable(0xAC00 + 28 * (uint32_t)v) & MEDIAL_BITS;  // 가, 개, ...
        add_wide((uint16_t)(0x8000 | (1 << 10) | vowel | 1), 0x314F + (uint32_t)v);
    }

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

namespace {

// The 32 bytes of the cell pair from column on, as get_glyph reads them.
void pair_bits(const unsigned char* left, const unsigned char* right, unsigned char out[32]) {
    for (int k = 0; k < 16; k++) {
        out[2 * k] = left[k];
        out[2 * k + 1] = right[k];
    }
}

// 1 when bits are the glyph as drawn, 2 when they are its inverse, else 0.
int matches(const unsigned char* bits, const unsigned char* glyph, int n) {
    if (std::memcmp(bits, glyph, (size_t)n) == 0) return 1;
    for (int i = 0; i < n; i++)
        if (bits[i] != (unsigned char)~glyph[i]) return 0;
    return 2;
}

// The reading of the cell at column by its drawn code: the cells it
// covers (1 or 2), or 0 when the code is unknown or the pixels are no
// longer its glyph.
int read_as_drawn(const unsigned char* video, const drawn_code* codes, int row, int column, screen_cell* out) {
    if (!codes) return 0;
    const drawn_code& d = codes[column];
    unsigned char left[16];
    cell_bits(video, column, row, left);
    if (d.part == DRAWN_HALF) {
        int m = matches(left, engfont + 16 * (d.code & 0xFF), 16);
        if (!m) return 0;
        out[0] = {cp437_unicode[d.code & 0xFF], 1, (uint8_t)(m == 2)};
        return 1;
    }
    if (d.part != DRAWN_LEFT || column + 1 >= 80) return 0;
    const drawn_code& r = codes[column + 1];
    if (r.part != DRAWN_RIGHT || r.code != d.code) return 0;
    auto it = wide_characters.find(d.code);
    if (it == wide_characters.end()) return 0;  // blank glyphs read as spaces from the pixels
    unsigned char right[16], pair[32], glyph[32];
    cell_bits(video, column + 1, row, right);
    pair_bits(left, right, pair);
    build_wide_glyph((uint8_t)(d.code >> 8), (uint8_t)(d.code & 0xFF), glyph);
    int m = matches(pair, glyph, 32);
    if (!m) return 0;
    out[0] = {it->second, 2, (uint8_t)(m == 2)};
    out[1] = {it->second, 0, (uint8_t)(m == 2)};
    return 2;
}

void read_row(const unsigned char* video, const drawn_code* codes, int row, screen_cell out[80]) {
    init_screen_reader();
    unsigned char left[16], right[16], pair[32];
    screen_cell known[2];
    int column = 0;
    while (column < 80) {
        int n = read_as_drawn(video, codes, row, column, out + column);
        if (n) {
            column += n;
            continue;
        }
        cell_bits(video, column, row, left);
        cell_reading half = read_half(left);
        // A pair is read from the pixels only when the right cell is not
        // known to hold a code of its own.
        if (column < 79 && !read_as_drawn(video, codes, row, column + 1, known)) {
            cell_bits(video, column + 1, row, right);
            pair_bits(left, right, pair);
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

}  // namespace

void read_screen_row(const unsigned char* video, int row, screen_cell out[80]) {
    read_row(video, nullptr, row, out);
}

void read_screen_row_as_drawn(const unsigned char* video, const drawn_code codes[80], int row,
                              screen_cell out[80]) {
    read_row(video, codes, row, out);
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
