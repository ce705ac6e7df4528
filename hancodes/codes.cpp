// KS code to Johab code conversion and ASCII case folding.
#include "hancodes/codes.h"

#include <cstddef>
#include <cstring>

// Converts every KS code of a NUL-terminated string in place.  ASCII bytes
// and 0xFF stand alone; a byte 0x80-0xFE starts a two-byte code, decided on
// the bytes before conversion, so a converted trail below 0x80 is never
// taken for ASCII.  A lead byte right before the NUL is left as it is and
// nothing past the NUL is read.
void string_ks_to_johab(char* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    span_ks_to_johab(text, n);
}

// The pairing of string_ks_to_johab over a known count of bytes.  ASCII,
// which no conversion changes, is stepped over eight bytes at a time where
// eight of them follow each other: a dictionary line's ASCII stands in
// runs (words, numbers), and the walk over them costs an eighth.  A code
// is put back two bytes at once.
void span_ks_to_johab(char* text, size_t n) {
    unsigned char* s = reinterpret_cast<unsigned char*>(text);
    const uint64_t high_bits = 0x8080808080808080ull;
    size_t i = 0;
    // A code can start at every byte but the last, which a lead leaves
    // unchanged.
    while (i + 1 < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            uint64_t eight;
            if (i + 8 <= n && (std::memcpy(&eight, s + i, 8), (eight & high_bits) == 0))
                i += 8;
            else
                ++i;
            continue;
        }
        if (!is_ks_lead(c)) {
            ++i;
            continue;
        }
        if (const unsigned char* code = johab_code_of(c, s[i + 1])) std::memcpy(s + i, code, 2);
        i += 2;
    }
}

// Upper-cases the ASCII letters a-z of a KS or Johab string in place.  A
// byte above 0x80 starts a two-byte code whose second byte is never folded;
// 0x80 itself stands alone (it is no lead byte of either code).
void upper_ascii(char* text) {
    unsigned char* s = reinterpret_cast<unsigned char*>(text);
    size_t length = 0;
    while (s[length] != 0) ++length;
    for (size_t i = 0; i < length; ++i) {
        if (is_folding_lead(s[i]))
            ++i;
        else if (s[i] >= 'a' && s[i] <= 'z')
            s[i] = static_cast<unsigned char>(s[i] - 0x20);
    }
}

namespace {

// Johab medial codes of the vowels ㅏ..ㅣ in Unicode order (the standard
// leaves 8-9, 16-17 and 24-25 unassigned).
const uint8_t medial_code_of_vowel[21] = {
    3,
    4,
    5,
    6,
    7,
    10,
    11,
    12,
    13,
    14,
    15,
    18,
    19,
    20,
    21,
    22,
    23,
    26,
    27,
    28,
    29,
};

}  // namespace

// Unicode orders syllables by initial (19), vowel (21) and final (28, the
// first "none"); the Johab initial codes run from 2, the final codes from
// 1 (none) with 18 skipped.
uint16_t johab_of_syllable(uint32_t ch) {
    if (ch < 0xAC00 || ch > 0xD7A3) return 0;
    const uint32_t s = ch - 0xAC00;
    const unsigned initial = s / (21 * 28) + 2;
    const unsigned medial = medial_code_of_vowel[s / 28 % 21];
    const unsigned t = s % 28;
    const unsigned final_code = t == 0 ? 1 : (t <= 16 ? t + 1 : t + 2);
    return static_cast<uint16_t>(0x8000 | initial << 10 | medial << 5 | final_code);
}

// Key codes of 255 and above are extended keys and pass unchanged.
uint16_t key_to_upper(uint16_t value) {
    return (value >= 'a' && value <= 'z') ? static_cast<uint16_t>(value - 0x20) : value;
}

uint16_t key_to_lower(uint16_t value) {
    return (value >= 'A' && value <= 'Z') ? static_cast<uint16_t>(value + 0x20) : value;
}
