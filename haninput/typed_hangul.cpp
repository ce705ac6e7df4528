// Characters to 2-set keys.  Everything about the layout comes from
// jamo_keys: a jamo is looked up there by its Johab code, a compound one
// through the compound tables.  A syllable's Johab codes come from
// hancodes; only the compatibility consonants are mapped here.
#include "haninput/typed_hangul.h"

#include "hancodes/codes.h"
#include "haninput/jamo_keys.h"
#include "platform/key_codes.h"

static_assert(KC_TYPED_JAMO_COUNT == JAMO_KEY_COUNT, "a typed jamo key code is an index into jamo_key_table");

namespace {

const uint32_t SYLLABLE_FIRST = 0xAC00;
const uint32_t SYLLABLE_LAST = 0xD7A3;
const uint32_t COMPAT_CONSONANT_FIRST = 0x3131;  // ㄱ
const uint32_t COMPAT_VOWEL_FIRST = 0x314F;      // ㅏ
const uint32_t COMPAT_VOWEL_LAST = 0x3163;       // ㅣ
const uint32_t FINALS = 28;                      // syllables a vowel apart, "no final" first
const int FINAL_NONE = 1;                        // the Johab fill code of the final

// The three field codes of a Johab code.
int initial_field(uint16_t j) { return j >> 10 & 0x1F; }
int medial_field(uint16_t j) { return j >> 5 & 0x1F; }
int final_field(uint16_t j) { return j & 0x1F; }

// The compatibility consonants ㄱ (U+3131) to ㅎ (U+314E) as Johab codes:
// the final code for those a syllable can end with, else (ㄸ ㅃ ㅉ) the
// initial code with INITIAL_ONLY set.
const uint8_t INITIAL_ONLY = 0x80;
const uint8_t compat_consonant_code[30] = {
    2,                  // ㄱ
    3,                  // ㄲ
    4,                  // ㄳ
    5,                  // ㄴ
    6,                  // ㄵ
    7,                  // ㄶ
    8,                  // ㄷ
    INITIAL_ONLY | 6,   // ㄸ
    9,                  // ㄹ
    10,                 // ㄺ
    11,                 // ㄻ
    12,                 // ㄼ
    13,                 // ㄽ
    14,                 // ㄾ
    15,                 // ㄿ
    16,                 // ㅀ
    17,                 // ㅁ
    19,                 // ㅂ
    INITIAL_ONLY | 10,  // ㅃ
    20,                 // ㅄ
    21,                 // ㅅ
    22,                 // ㅆ
    23,                 // ㅇ
    24,                 // ㅈ
    INITIAL_ONLY | 15,  // ㅉ
    25,                 // ㅊ
    26,                 // ㅋ
    27,                 // ㅌ
    28,                 // ㅍ
    29,                 // ㅎ
};

uint16_t typed(uint16_t key) {
    for (uint16_t i = 0; i < KC_TYPED_JAMO_COUNT; i++)
        if (jamo_key_table[i].key == key) return (uint16_t)(KC_TYPED_JAMO + i);
    return 0;
}

// Appends the keys of one jamo; returns how many (0: the layout has none).
size_t initial_keys_of(int code, uint16_t* out) {
    for (const char* k = initial_keys; *k; k++)
        if (jamo_bits((uint16_t)*k, 1) == (uint16_t)(code << 10)) {
            out[0] = typed((uint16_t)*k);
            return 1;
        }
    return 0;
}

size_t medial_keys_of(int code, uint16_t* out) {
    uint16_t bits = (uint16_t)(code << 5);
    for (const char* k = medial_keys; *k; k++)
        if (jamo_bits((uint16_t)*k, 2) == bits) {
            out[0] = typed((uint16_t)*k);
            return 1;
        }
    for (const char* a = medial_keys; *a; a++)
        for (const char* b = medial_keys; *b; b++)
            if (compound_medial((uint16_t)*a, (uint16_t)*b) == bits) {
                out[0] = typed((uint16_t)*a);
                out[1] = typed((uint16_t)*b);
                return 2;
            }
    return 0;
}

size_t final_keys_of(int code, uint16_t* out) {
    for (const char* k = final_keys; *k; k++)
        if (jamo_bits((uint16_t)*k, 3) == code) {
            out[0] = typed((uint16_t)*k);
            return 1;
        }
    for (const char* a = final_keys; *a; a++)
        for (const char* b = final_keys; *b; b++)
            if (compound_final((uint16_t)*a, (uint16_t)*b) == code) {
                out[0] = typed((uint16_t)*a);
                out[1] = typed((uint16_t)*b);
                return 2;
            }
    return 0;
}

}  // namespace

size_t typed_hangul_keys(uint32_t ch, uint16_t keys[TYPED_KEYS_MAX]) {
    uint16_t out[TYPED_KEYS_MAX];
    size_t n = 0;
    if (ch >= SYLLABLE_FIRST && ch <= SYLLABLE_LAST) {
        const uint16_t j = johab_of_syllable(ch);
        n += initial_keys_of(initial_field(j), out + n);
        n += medial_keys_of(medial_field(j), out + n);
        if (final_field(j) != FINAL_NONE) n += final_keys_of(final_field(j), out + n);
    } else if (ch >= COMPAT_VOWEL_FIRST && ch <= COMPAT_VOWEL_LAST) {
        // The vowels run in the order of the syllables' vowels: 가, 개, ...
        n = medial_keys_of(medial_field(johab_of_syllable(SYLLABLE_FIRST + FINALS * (ch - COMPAT_VOWEL_FIRST))), out);
    } else if (ch >= COMPAT_CONSONANT_FIRST && ch < COMPAT_VOWEL_FIRST) {
        uint8_t code = compat_consonant_code[ch - COMPAT_CONSONANT_FIRST];
        n = (code & INITIAL_ONLY) ? initial_keys_of(code & ~INITIAL_ONLY, out) : final_keys_of(code, out);
    }
    for (size_t i = 0; i < n; i++) keys[i] = out[i];
    return n;
}
