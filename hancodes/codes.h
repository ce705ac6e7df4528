// KS code to Johab code conversion, ASCII case folding, and the tests of
// which bytes start a two-byte code.  Strings are changed in place and
// never change length.
#pragma once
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

// Replaces the two bytes of one KS code by its Johab code, high byte
// first.  A code the tables do not cover (lead 0x80-0xA0, 0xC9, 0xFE or
// 0xFF, or a trail outside 0xA1-0xFE) is left unchanged.  Returns nothing;
// changes only lead and trail.
void ks_to_johab(unsigned char& lead, unsigned char& trail);
// Converts every KS code of the NUL-terminated text in place, pairing
// from the left on the bytes before conversion (is_ks_lead).  A lead byte
// right before the NUL is kept; nothing past the NUL is read or written.
void string_ks_to_johab(char* text);
// Upper-cases the ASCII letters a-z of the NUL-terminated text in place,
// never the byte after a lead byte (is_folding_lead).  Nothing else changes.
void upper_ascii(char* text);
// The key code value with a-z upper-cased; every other value (extended
// keys, Johab codes) is returned unchanged.  Changes nothing.
uint16_t key_to_upper(uint16_t value);
// The key code value with A-Z lower-cased; every other value is returned
// unchanged.  Changes nothing.
uint16_t key_to_lower(uint16_t value);
