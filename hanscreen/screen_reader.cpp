// Reading the video memory back as characters.
//
// Every glyph the renderers can put on the screen is entered once into a
// lookup keyed by its bitmap: the 256 half-width glyphs of engfont, and the
// full-width glyphs that build_wide_glyph makes for every composed Hangul
// syllable, every lone jamo the line editor shows, and every symbol of the
// symbol font.  A cell is then read by looking its bits up, as drawn or
// inverted (reverse video).  The lookup is made at build time
// (tools/gen_screen_glyphs.cpp, screen_glyphs.h): sorted tables searched
// by a key of the bitmap, each match checked against the glyph itself.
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

#include <algorithm>
#include <cstring>

#include "hancodes/codes.h"
#include "hanscreen/drawn_codes.h"
#include "hanscreen/fonts.h"
#include "hanscreen/render.h"
#include "hanscreen/screen_glyphs.h"
#include "platform/platform.h"

#include "hanscreen/screen_reader_tables.inc"

namespace {

const uint32_t NO_CHARACTER = 0xFFFD;

bool all_bytes(const unsigned char* g, int n, unsigned char v) {
    for (int i = 0; i < n; i++)
        if (g[i] != v) return false;
    return true;
}

// The character of the half-width glyph g (16 bytes) as entered, or
// NO_CHARACTER.
uint32_t half_character(const unsigned char* g) {
    const uint64_t key = glyph_key(g, 16);
    const glyph_reading* end = half_glyph_readings + half_glyph_reading_count;
    const glyph_reading* it = std::lower_bound(half_glyph_readings, end, key,
                                               [](const glyph_reading& r, uint64_t k) { return r.key < k; });
    for (; it != end && it->key == key; ++it)
        if (std::memcmp(engfont + 16 * it->code, g, 16) == 0) return it->ch;
    return NO_CHARACTER;
}

// The character of the full-width glyph g (32 bytes) as entered, or
// NO_CHARACTER.
uint32_t wide_character(const unsigned char* g) {
    const uint64_t key = glyph_key(g, 32);
    const glyph_reading* end = wide_glyph_readings + wide_glyph_reading_count;
    const glyph_reading* it = std::lower_bound(wide_glyph_readings, end, key,
                                               [](const glyph_reading& r, uint64_t k) { return r.key < k; });
    for (; it != end && it->key == key; ++it) {
        unsigned char glyph[32];
        build_wide_glyph((uint8_t)(it->code >> 8), (uint8_t)(it->code & 0xFF), glyph);
        if (std::memcmp(glyph, g, 32) == 0) return it->ch;
    }
    return NO_CHARACTER;
}

// The character entered for a full-width code, or NO_CHARACTER when none
// was (its glyph is blank or solid, or it is no code the renderers draw).
uint32_t code_character(uint16_t code) {
    const code_reading* end = wide_code_readings + wide_code_reading_count;
    const code_reading* it = std::lower_bound(wide_code_readings, end, code,
                                              [](const code_reading& r, uint16_t c) { return r.code < c; });
    return it != end && it->code == code ? it->ch : NO_CHARACTER;
}

void invert(const unsigned char* g, int n, unsigned char* out) {
    for (int i = 0; i < n; i++) out[i] = (unsigned char)~g[i];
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
    uint32_t ch = half_character(g);
    if (ch != NO_CHARACTER) return {ch, 0, true, false};
    unsigned char inverted[16];
    invert(g, 16, inverted);
    ch = half_character(inverted);
    if (ch != NO_CHARACTER) return {ch, 1, true, false};
    return {NO_CHARACTER, 0, false, false};
}

cell_reading read_wide(const unsigned char* g) {
    uint32_t ch = wide_character(g);
    if (ch != NO_CHARACTER) return {ch, 0, true, false};
    unsigned char inverted[32];
    invert(g, 32, inverted);
    ch = wide_character(inverted);
    if (ch != NO_CHARACTER) return {ch, 1, true, false};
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

// The tables are made at build time; nothing is left to build.
void init_screen_reader() {}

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
    const uint32_t ch = code_character(d.code);
    if (ch == NO_CHARACTER) return 0;  // blank glyphs read as spaces from the pixels
    unsigned char right[16], pair[32], glyph[32];
    cell_bits(video, column + 1, row, right);
    pair_bits(left, right, pair);
    build_wide_glyph((uint8_t)(d.code >> 8), (uint8_t)(d.code & 0xFF), glyph);
    int m = matches(pair, glyph, 32);
    if (!m) return 0;
    out[0] = {ch, 2, (uint8_t)(m == 2)};
    out[1] = {ch, 0, (uint8_t)(m == 2)};
    return 2;
}

void read_row(const unsigned char* video, const drawn_code* codes, int row, screen_cell out[80]) {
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
            cell_reading next = read_half(right);
            // Two cells that are each blank or solid, or two half-width
            // glyphs the first of which is not blank, are never one wide
            // glyph: the pair is looked up only otherwise.
            bool take_wide = !(half.blank && next.blank) && !(half.found && !half.blank && next.found);
            cell_reading wide{};
            if (take_wide) {
                pair_bits(left, right, pair);
                wide = read_wide(pair);
                take_wide = wide.found;
            }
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
