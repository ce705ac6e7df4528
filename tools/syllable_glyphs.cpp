// syllable_glyphs: prints the glyph the renderer composes for every
// combination of jamo slots, for tools/check_johab_sets.py.
//
//   syllable_glyphs
//
// One line a (initial, medial, final) slot triple, slot 0 meaning none:
// "I M F HEX", HEX the 32 bytes of build_wide_glyph's glyph.  Each triple
// is drawn from the first Johab code whose jamo fields the renderer's
// index tables map to it; the fill codes give slot 0, so all 20 x 22 x 28
// triples appear, those of malformed text (a final with no vowel, say)
// as well.  Writes nothing else; exits non-zero if a triple is missing.
#include <cstdio>

#include "hanscreen/fonts.h"
#include "hanscreen/render.h"

int main() {
    static bool seen[20][22][28];
    int lines = 0;
    // Initial fields 1 (fill) to 20 keep the lead byte within 0x84-0xD3,
    // where no symbol or hanja block starts.
    for (int fi = 1; fi <= 20; ++fi)
        for (int fm = 0; fm < 32; ++fm)
            for (int ff = 0; ff < 32; ++ff) {
                const int I = initial_index[fi], M = medial_index[fm], F = final_index[ff];
                if (seen[I][M][F]) continue;
                seen[I][M][F] = true;
                const unsigned code = 0x8000u | (unsigned)fi << 10 | (unsigned)fm << 5 | (unsigned)ff;
                unsigned char glyph[32];
                if (build_wide_glyph((uint8_t)(code >> 8), (uint8_t)code, glyph) != 0) {
                    std::fprintf(stderr, "syllable_glyphs: code %04X is not a syllable\n", code);
                    return 1;
                }
                std::printf("%d %d %d ", I, M, F);
                for (unsigned char b : glyph) std::printf("%02X", b);
                std::printf("\n");
                ++lines;
            }
    if (lines != 20 * 22 * 28) {
        std::fprintf(stderr, "syllable_glyphs: %d slot triples, want %d\n", lines, 20 * 22 * 28);
        return 1;
    }
    return 0;
}
