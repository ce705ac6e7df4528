// The 2-set jamo key layout and syllable assembly.
#pragma once
#include <cstdint>

const uint16_t EMPTY_SLOT = 32;

struct jamo_key {
    uint16_t key;           // key code (an ASCII letter)
    uint16_t initial_bits;  // Johab initial code << 10, 0 if none
    uint16_t medial_bits;   // Johab medial code << 5, 0 if none
    uint16_t final_code;    // Johab final code, 0 if none
};

// The keys of the layout, the Shift layer included.  Typed jamo key codes
// (KC_TYPED_JAMO, platform/key_codes.h) index this table; typed_hangul.cpp
// checks that their count is this one.
const int JAMO_KEY_COUNT = 33;
extern const jamo_key jamo_key_table[JAMO_KEY_COUNT];
extern const char initial_keys[];
extern const char medial_keys[];
extern const char final_keys[];

// The Johab field of key (a letter of jamo_key_table, the Shift layer in
// lower case) for kind 1 (initial code << 10), 2 (medial code << 5) or 3
// (final code); 0 for a key not in the table, a field the key has no
// value for, or any other kind.  Changes nothing.
uint16_t jamo_bits(uint16_t key, int kind);
// The medial field (code << 5) of the compound vowel made of the vowel
// keys first then second (ㅗ ㅏ → ㅘ ...); 0 when they make none.
// Changes nothing.
uint16_t compound_medial(uint16_t first, uint16_t second);
// The final code of the compound final made of the consonant keys first
// then second (ㄱ ㅅ → ㄳ ...); 0 when they make none.  Changes nothing.
uint16_t compound_final(uint16_t first, uint16_t second);
// Whether key is one of initial_keys, medial_keys or final_keys (whole
// key codes: an extended key or NUL is none).  Change nothing.
bool is_initial_key(uint16_t key);
bool is_medial_key(uint16_t key);
bool is_final_key(uint16_t key);
// The Johab code (bit 15 set) of the syllable in the five slots: an
// EMPTY_SLOT field takes its fill code; a first_ slot, read only when its
// partner is filled, makes the field a compound.  Changes nothing.
uint16_t assemble_syllable(uint16_t initial_key, uint16_t medial_key, uint16_t first_medial_key,
                           uint16_t final_key, uint16_t first_final_key);
