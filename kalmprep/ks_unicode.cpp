// The reverse of ks_unicode_table, and the UTF-8 and Hangul composition
// rules the word-list reader needs.
#include "kalmprep/ks_unicode.h"

#include <mutex>

namespace {

// Characters that KS X 1001 codes under another code point: the won sign
// shares the code of the fullwidth won sign (the converter kalmprep used
// before its own table did the same), and the letter A with ring above is
// the canonical form of the angstrom sign that KS X 1001 lists.  One row a
// line: code point, the code point whose KS code it takes.
const uint32_t ks_aliases[][2] = {
    {0x20A9, 0xFFE6},  // WON SIGN -> FULLWIDTH WON SIGN
    {0x00C5, 0x212B},  // LATIN CAPITAL LETTER A WITH RING ABOVE -> ANGSTROM SIGN
};

uint16_t reverse_table[0x10000];  // BMP code point -> KS code; all of KS X 1001 is in the BMP
std::once_flag reverse_built;

void build_reverse() {
    for (int i = 0; i < KS_UNICODE_ROWS; ++i) {
        const uint32_t cp = uint32_t(ks_unicode_table[2 * i]) << 8 | ks_unicode_table[2 * i + 1];
        if (cp == 0) continue;
        reverse_table[cp] = uint16_t((0xA1 + i / 94) << 8 | (0xA1 + i % 94));
    }
    for (const auto& a : ks_aliases) reverse_table[a[0]] = reverse_table[a[1]];
}

// Hangul syllables and conjoining jamo, as the Unicode standard lays them out.
const uint32_t SYLLABLE_BASE = 0xAC00, L_BASE = 0x1100, V_BASE = 0x1161, T_BASE = 0x11A7;
const uint32_t L_COUNT = 19, V_COUNT = 21, T_COUNT = 28, SYLLABLE_COUNT = 11172;

}  // namespace

const uint16_t* unicode_to_ks_table() {
    std::call_once(reverse_built, build_reverse);
    return reverse_table;
}

uint16_t unicode_to_ks(uint32_t cp) { return cp < 0x10000 ? unicode_to_ks_table()[cp] : 0; }

size_t utf8_encode(uint32_t cp, unsigned char* out) {
    if (cp < 0x80) {
        out[0] = (unsigned char)cp;
        return 1;
    }
    if (cp < 0x800) {
        out[0] = (unsigned char)(0xC0 | cp >> 6);
        out[1] = (unsigned char)(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = (unsigned char)(0xE0 | cp >> 12);
        out[1] = (unsigned char)(0x80 | (cp >> 6 & 0x3F));
        out[2] = (unsigned char)(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = (unsigned char)(0xF0 | cp >> 18);
    out[1] = (unsigned char)(0x80 | (cp >> 12 & 0x3F));
    out[2] = (unsigned char)(0x80 | (cp >> 6 & 0x3F));
    out[3] = (unsigned char)(0x80 | (cp & 0x3F));
    return 4;
}

uint32_t compose_hangul(uint32_t first, uint32_t second) {
    if (first >= L_BASE && first < L_BASE + L_COUNT && second >= V_BASE && second < V_BASE + V_COUNT)
        return SYLLABLE_BASE + ((first - L_BASE) * V_COUNT + (second - V_BASE)) * T_COUNT;
    if (first >= SYLLABLE_BASE && first < SYLLABLE_BASE + SYLLABLE_COUNT && (first - SYLLABLE_BASE) % T_COUNT == 0 &&
        second > T_BASE && second < T_BASE + T_COUNT)
        return first + (second - T_BASE);
    return 0;
}

namespace {

// The compatibility jamo U+3131-U+314E (consonants, in order) as leading
// and as trailing consonants of a syllable: index from 0, -1 for none
// (clusters never lead; ㄸ ㅃ ㅉ never trail).
const signed char lead_of_consonant[30] = {0, 1, -1, 2, -1, -1, 3, 4, 5, -1, -1, -1, -1, -1, -1,
                                           -1, 6, 7, 8, -1, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
const signed char trail_of_consonant[30] = {1, 2, 3, 4, 5, 6, 7, -1, 8, 9, 10, 11, 12, 13, 14,
                                            15, 16, 17, -1, 18, 19, 20, 21, 22, -1, 23, 24, 25, 26, 27};
const uint32_t COMPAT_CONSONANT = 0x3131, COMPAT_VOWEL = 0x314F, HANGUL_FILLER = 0x3164;

}  // namespace

uint32_t compose_filled_syllable(uint32_t lead, uint32_t vowel, uint32_t trail) {
    if (lead < COMPAT_CONSONANT || lead >= COMPAT_VOWEL || vowel < COMPAT_VOWEL || vowel >= COMPAT_VOWEL + V_COUNT)
        return 0;
    const int l = lead_of_consonant[lead - COMPAT_CONSONANT];
    int t = 0;
    if (trail != HANGUL_FILLER) {
        if (trail < COMPAT_CONSONANT || trail >= COMPAT_VOWEL) return 0;
        t = trail_of_consonant[trail - COMPAT_CONSONANT];
    }
    if (l < 0 || t < 0) return 0;
    return SYLLABLE_BASE + (uint32_t(l) * V_COUNT + (vowel - COMPAT_VOWEL)) * T_COUNT + uint32_t(t);
}

uint32_t ks_to_unicode(unsigned lead, unsigned trail) {
    if (lead < 0xA1 || lead > 0xFD || trail < 0xA1 || trail > 0xFE) return 0;
    const int i = int(lead - 0xA1) * 94 + int(trail - 0xA1);
    return uint32_t(ks_unicode_table[2 * i]) << 8 | ks_unicode_table[2 * i + 1];
}
