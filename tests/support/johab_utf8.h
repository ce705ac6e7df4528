// Test helper: a Johab code as the Korean text a reader expects to see,
// so that tables of expected results can be written in Hangul.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/support/bytes.h"  // append_utf8

namespace johab_utf8_detail {

// The Johab field codes by Unicode order of the jamo; the standard leaves
// medial codes 8-9, 16-17, 24-25 and final code 18 unassigned.
const uint8_t medial_codes[21] = {3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22, 23, 26, 27, 28, 29};

// Compatibility jamo (U+3131 on) of the 19 initials and 27 finals.
const char16_t initial_jamo[] = u"ㄱㄲㄴㄷㄸㄹㅁㅂㅃㅅㅆㅇㅈㅉㅊㅋㅌㅍㅎ";
const char16_t final_jamo[] = u"ㄱㄲㄳㄴㄵㄶㄷㄹㄺㄻㄼㄽㄾㄿㅀㅁㅂㅄㅅㅆㅇㅈㅊㅋㅌㅍㅎ";

inline int initial_index(int code) { return code >= 2 && code <= 20 ? code - 2 : -1; }
inline int medial_index(int code) {
    for (int i = 0; i < 21; i++)
        if (medial_codes[i] == code) return i;
    return -1;
}
// Unicode trailing index 1-27, or -1.
inline int final_index(int code) {
    if (code >= 2 && code <= 17) return code - 1;
    if (code >= 19 && code <= 29) return code - 2;
    return -1;
}

}  // namespace johab_utf8_detail

// UTF-8 of one Johab Hangul code: a syllable as its precomposed character
// (각), a consonant or a vowel alone as its compatibility jamo (ㄱ, ㅘ), a
// vowel with a final but no initial as those two jamo (ㅏㄱ, which has no
// character of its own).  Any other code, or a value without bit 15,
// reads "<johab XXXX>", so that no two codes give the same text.
inline std::string johab_utf8(uint16_t code) {
    using namespace johab_utf8_detail;
    const int i = initial_index(code >> 10 & 31), m = medial_index(code >> 5 & 31);
    const int f = final_index(code & 31);
    const bool no_initial = (code >> 10 & 31) == 1, no_medial = (code >> 5 & 31) == 2, no_final = (code & 31) == 1;
    std::string s;
    if (!(code & 0x8000)) {
    } else if (i >= 0 && m >= 0 && (no_final || f >= 0)) {
        append_utf8(s, 0xAC00 + (uint32_t)((i * 21 + m) * 28 + (no_final ? 0 : f)));
    } else if (i >= 0 && no_medial && no_final) {
        append_utf8(s, initial_jamo[i]);
    } else if (no_initial && m >= 0 && (no_final || f >= 0)) {
        append_utf8(s, 0x314F + (uint32_t)m);
        if (!no_final) append_utf8(s, final_jamo[f - 1]);
    }
    if (s.empty()) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "<johab %04X>", (unsigned)code);
        s = buf;
    }
    return s;
}
