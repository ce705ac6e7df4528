// gen_screen_glyphs: writes the screen reader's tables (screen_glyphs.h)
// as a C++ source, from the fonts and the renderer it is linked with.
//
//   gen_screen_glyphs OUT.cpp
//
// Run by the build; the tables change whenever a font or the renderer does.
// Which characters are entered, and in which order (the first character
// entered for a bitmap keeps it), is the reader's rule: see the comment at
// the top of hanscreen/screen_reader.cpp.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hancodes/codes.h"
#include "hanscreen/fonts.h"
#include "hanscreen/render.h"
#include "hanscreen/screen_glyphs.h"

#include "hanscreen/screen_reader_tables.inc"

namespace {

// Compatibility jamo of the Johab initial codes 2-20 (the vowels are
// contiguous from U+314F).
const uint16_t initial_compat_jamo[19] = {0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141,
                                          0x3142, 0x3143, 0x3145, 0x3146, 0x3147, 0x3148, 0x3149,
                                          0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
// The medial field (bits 9-5) of a Johab code.
const uint16_t MEDIAL_BITS = 0x03E0;

bool all_bytes(const unsigned char* g, int n, unsigned char v) {
    for (int i = 0; i < n; i++)
        if (g[i] != v) return false;
    return true;
}

struct tables {
    std::vector<glyph_reading> half, wide;
    std::vector<code_reading> codes;
    std::set<std::string> half_seen, wide_seen;
    std::set<uint16_t> codes_seen;
};

void add_half(tables& t, int b) {
    const unsigned char* g = engfont + 16 * b;
    if (all_bytes(g, 16, 0) || all_bytes(g, 16, 0xFF)) return;
    if (!t.half_seen.insert(std::string(reinterpret_cast<const char*>(g), 16)).second) return;
    t.half.push_back({glyph_key(g, 16), cp437_unicode[b], (uint16_t)b});
}

void add_wide(tables& t, uint16_t code, uint32_t ch) {
    unsigned char g[32];
    build_wide_glyph((uint8_t)(code >> 8), (uint8_t)(code & 0xFF), g);
    if (all_bytes(g, 32, 0) || all_bytes(g, 32, 0xFF)) return;
    if (t.wide_seen.insert(std::string(reinterpret_cast<const char*>(g), 32)).second)
        t.wide.push_back({glyph_key(g, 32), ch, code});
    if (t.codes_seen.insert(code).second) t.codes.push_back({code, ch});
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

void enter_all(tables& t) {
    // ASCII first, so that a glyph shared with a code page 437 extra reads
    // as the ASCII character.
    for (int b = 0x21; b <= 0x7E; b++) add_half(t, b);
    for (int b = 0x80; b <= 0xFE; b++) add_half(t, b);
    for (int b = 0x01; b <= 0x1F; b++) add_half(t, b);
    add_half(t, 0x7F);

    // Composed syllables, in Unicode order.
    for (uint32_t ch = 0xAC00; ch <= 0xD7A3; ch++) add_wide(t, johab_of_syllable(ch), ch);
    // A lone initial or a lone vowel, as the line editor shows a syllable
    // under composition (the other fields hold their fill codes).
    for (int l = 0; l < 19; l++)
        add_wide(t, (uint16_t)(0x8000 | ((l + 2) << 10) | (2 << 5) | 1), initial_compat_jamo[l]);
    for (int v = 0; v < 21; v++) {
        uint16_t vowel = johab_of_syllable(0xAC00 + 28 * (uint32_t)v) & MEDIAL_BITS;  // 가, 개, ...
        add_wide(t, (uint16_t)(0x8000 | (1 << 10) | vowel | 1), 0x314F + (uint32_t)v);
    }

    // Symbols: the signs of lead 0xD4, then the KS rows 0xA1-0xAC.
    for (int trail = 0x81; trail <= 0xFD; trail++)
        add_wide(t, (uint16_t)(0xD400 | trail), d4_symbol_unicode[trail - 0x81]);
    for (const symbol_block& block : symbol_blocks) {
        if (block.lead < 0xD9) continue;
        for (int trail = 0x31; trail <= 0xFE; trail++) {
            if (trail > 0x7E && trail < 0x91) continue;
            if (symbol_slot(block, (uint8_t)trail) < 0) continue;
            uint16_t ks = symbol_ks_code(block.lead, (uint8_t)trail);
            if (ks == 0) continue;
            uint16_t ch = ks_symbol_unicode[((ks >> 8) - 0xA1) * 94 + ((ks & 0xFF) - 0xA1)];
            if (ch != 0) add_wide(t, (uint16_t)((block.lead << 8) | trail), ch);
        }
    }
}

// Writes NAMEs[] and NAME_count.
void write_glyphs(FILE* f, const char* name, std::vector<glyph_reading> v) {
    // Stable: entries of one key keep the order they were entered in.
    std::stable_sort(v.begin(), v.end(),
                     [](const glyph_reading& a, const glyph_reading& b) { return a.key < b.key; });
    std::fprintf(f, "const glyph_reading %ss[] = {\n", name);
    for (const glyph_reading& g : v)
        std::fprintf(f, "    {0x%016llXu, 0x%04X, 0x%04X},\n", (unsigned long long)g.key, (unsigned)g.ch,
                     (unsigned)g.code);
    std::fprintf(f, "};\nconst int %s_count = %zu;\n\n", name, v.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_screen_glyphs OUT.cpp\n");
        return 2;
    }
    tables t;
    enter_all(t);
    // The reader gives U+FFFD for a cell no glyph matches.
    for (const std::vector<glyph_reading>* v : {&t.half, &t.wide})
        for (const glyph_reading& g : *v)
            if (g.ch == 0xFFFD) {
                std::fprintf(stderr, "gen_screen_glyphs: code 0x%04X reads as U+FFFD\n", (unsigned)g.code);
                return 1;
            }
    std::sort(t.codes.begin(), t.codes.end(),
              [](const code_reading& a, const code_reading& b) { return a.code < b.code; });
    const std::string tmp = std::string(argv[1]) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) {
        std::perror(tmp.c_str());
        return 1;
    }
    std::fprintf(f, "// Generated by tools/gen_screen_glyphs.cpp from the fonts and the renderer; do not edit.\n");
    std::fprintf(f, "#include \"hanscreen/screen_glyphs.h\"\n\n");
    write_glyphs(f, "half_glyph_reading", t.half);
    write_glyphs(f, "wide_glyph_reading", t.wide);
    std::fprintf(f, "const code_reading wide_code_readings[] = {\n");
    for (const code_reading& c : t.codes) std::fprintf(f, "    {0x%04X, 0x%04X},\n", (unsigned)c.code, (unsigned)c.ch);
    std::fprintf(f, "};\nconst int wide_code_reading_count = %zu;\n", t.codes.size());
    if (std::fclose(f) != 0 || std::rename(tmp.c_str(), argv[1]) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
