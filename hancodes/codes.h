// KS code to Johab code conversion, ASCII case folding, and the tests of
// which bytes start a two-byte code.  Strings are changed in place and
// never change length.
#pragma once
#include <cstddef>
#include <cstdint>

extern const unsigned char ks_johab_table[3760 * 2];       // rows 0xA1-0xC8, high byte first
extern const unsigned char hanja_reading_table[4888 * 2];  // rows 0xCA-0xFD, high byte first

// Which bytes start a two-byte code.  The three readings differ on purpose
// at 0x80 and 0xFF, and each caller keeps the one its code has always had:
//
// A two-cell code as the renderer and the text walkers see it (Johab or
// KS): every byte from 0x80 up.  Returns 1 for 0x80-0xFF, else 0.
inline int is_wide_lead(unsigned char b) { return b >= 0x80; }
// A KS code the conversion pairs with its trail: 0x80-0xFE; 0xFF stands
// alone.  Returns 1 for 0x80-0xFE, else 0.
inline int is_ks_lead(unsigned char b) { return b >= 0x80 && b != 0xFF; }
// A code whose second byte case folding must not touch: above 0x80 (0x80
// is no lead byte of either code and stands alone).  Returns 1 for
// 0x81-0xFF, else 0.
inline int is_folding_lead(unsigned char b) { return b > 0x80; }

// The bytes the character at p takes in a NUL-terminated string as the
// renderer and the text walkers step over it: 2 for a wide lead byte and
// its trail, 1 for anything else and for a lead byte right before the
// NUL (it is drawn with the NUL as its trail, and the walk must not pass
// the terminator).  Reads p[0] and, for a lead byte, p[1]; changes nothing.
inline int code_bytes(const unsigned char* p) { return (is_wide_lead(p[0]) && p[1] != 0) ? 2 : 1; }

// Row ranges of the two tables (lead bytes) and the trail range of a KS code.
const unsigned KS_TABLE_FIRST_LEAD = 0xA1;  // symbols 0xA1-0xAF, Hangul 0xB0-0xC8
const unsigned KS_TABLE_LAST_LEAD = 0xC8;
const unsigned HANJA_FIRST_LEAD = 0xCA;
const unsigned HANJA_LAST_LEAD = 0xFD;
const unsigned KS_FIRST_TRAIL = 0xA1;
const unsigned KS_LAST_TRAIL = 0xFE;
const unsigned KS_ROW_LENGTH = 94;

// The Johab code of the KS code lead, trail: its two bytes, high byte
// first, in the table of its row, or nullptr for a code the tables do not
// cover (lead 0x80-0xA0, the user-defined rows 0xC9 and 0xFE, 0xFF, or a
// trail outside 0xA1-0xFE).  Changes nothing.  Inline: the search
// converts every headword byte pair it probes.
inline const unsigned char* johab_code_of(unsigned lead, unsigned trail) {
    const unsigned column = trail - KS_FIRST_TRAIL;  // wraps for a trail below the range
    if (column > KS_LAST_TRAIL - KS_FIRST_TRAIL) return nullptr;
    if (lead - KS_TABLE_FIRST_LEAD <= KS_TABLE_LAST_LEAD - KS_TABLE_FIRST_LEAD)
        return &ks_johab_table[2 * ((lead - KS_TABLE_FIRST_LEAD) * KS_ROW_LENGTH + column)];
    if (lead - HANJA_FIRST_LEAD <= HANJA_LAST_LEAD - HANJA_FIRST_LEAD)
        return &hanja_reading_table[2 * ((lead - HANJA_FIRST_LEAD) * KS_ROW_LENGTH + column)];
    return nullptr;
}
// Replaces the two bytes of one KS code by its Johab code, high byte
// first.  A code the tables do not cover (johab_code_of) is left
// unchanged: there is no glyph it could stand for, and the string keeps
// its bytes.  Returns nothing; changes only lead and trail.
inline void ks_to_johab(unsigned char& lead, unsigned char& trail) {
    const unsigned char* code = johab_code_of(lead, trail);
    if (!code) return;
    lead = code[0];
    trail = code[1];
}
// Converts every KS code of the NUL-terminated text in place, pairing
// from the left on the bytes before conversion (is_ks_lead).  A lead byte
// right before the NUL is kept; nothing past the NUL is read or written.
void string_ks_to_johab(char* text);
// The same over the n bytes at text, which need no NUL: every KS code of
// them is converted, a lead byte at text[n - 1] is kept, and only text[0]
// to text[n - 1] are read or written.  On a string of length n it does
// what string_ks_to_johab does.
void span_ks_to_johab(char* text, size_t n);
// The Johab code of a precomposed Hangul syllable, U+AC00-U+D7A3: the
// standard's field codes of its initial, vowel and final (fill code 1 for
// no final).  Returns 0 for any other character; changes nothing.
uint16_t johab_of_syllable(uint32_t ch);
// Upper-cases the ASCII letters a-z of the NUL-terminated text in place,
// never the byte after a lead byte (is_folding_lead).  Nothing else changes.
void upper_ascii(char* text);
// The key code value with a-z upper-cased; every other value (extended
// keys, Johab codes) is returned unchanged.  Changes nothing.
uint16_t key_to_upper(uint16_t value);
// The key code value with A-Z lower-cased; every other value is returned
// unchanged.  Changes nothing.
uint16_t key_to_lower(uint16_t value);
