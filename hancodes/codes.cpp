// KS code to Johab code conversion and ASCII case folding.
#include "hancodes/codes.h"

#include <cstddef>

// Row ranges of the two tables (lead bytes) and the trail range of a KS code.
const unsigned KS_TABLE_FIRST_LEAD = 0xA1;      // symbols 0xA1-0xAF, Hangul 0xB0-0xC8
const unsigned KS_TABLE_LAST_LEAD = 0xC8;
const unsigned HANJA_FIRST_LEAD = 0xCA;
const unsigned HANJA_LAST_LEAD = 0xFD;
const unsigned KS_FIRST_TRAIL = 0xA1;
const unsigned KS_LAST_TRAIL = 0xFE;
const unsigned KS_ROW_LENGTH = 94;

// Replaces the two bytes of one KS code by its Johab code, high byte first.
// Codes the tables do not cover (lead 0x80-0xA0, the user-defined rows 0xC9
// and 0xFE, a trail outside 0xA1-0xFE) are left unchanged: there is no
// glyph they could stand for, and the string keeps its bytes.
void ks_to_johab(unsigned char& lead, unsigned char& trail) {
    const unsigned l = lead, t = trail;
    if (t < KS_FIRST_TRAIL || t > KS_LAST_TRAIL) return;
    const unsigned column = t - KS_FIRST_TRAIL;
    const unsigned char* code;
    if (l >= KS_TABLE_FIRST_LEAD && l <= KS_TABLE_LAST_LEAD)
        code = &ks_johab_table[2 * ((l - KS_TABLE_FIRST_LEAD) * KS_ROW_LENGTH + column)];
    else if (l >= HANJA_FIRST_LEAD && l <= HANJA_LAST_LEAD)
        code = &hanja_reading_table[2 * ((l - HANJA_FIRST_LEAD) * KS_ROW_LENGTH + column)];
    else
        return;
    lead = code[0];
    trail = code[1];
}

// Converts every KS code of a NUL-terminated string in place.  ASCII bytes
// and 0xFF stand alone; a byte 0x80-0xFE starts a two-byte code, decided on
// the bytes before conversion, so a converted trail below 0x80 is never
// taken for ASCII.  A lead byte right before the NUL is left as it is and
// nothing past the NUL is read.
void string_ks_to_johab(char* text) {
    unsigned char* s = reinterpret_cast<unsigned char*>(text);
    size_t i = 0;
    while (s[i] != 0) {
        if (!is_ks_lead(s[i])) {
            ++i;
            continue;
        }
        if (s[i + 1] == 0) break;
        ks_to_johab(s[i], s[i + 1]);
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

// Key codes of 255 and above are extended keys and pass unchanged.
uint16_t key_to_upper(uint16_t value) {
    return (value >= 'a' && value <= 'z') ? static_cast<uint16_t>(value - 0x20) : value;
}

uint16_t key_to_lower(uint16_t value) {
    return (value >= 'A' && value <= 'Z') ? static_cast<uint16_t>(value + 0x20) : value;
}
