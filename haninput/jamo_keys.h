// The 2-set jamo key layout and syllable assembly.
#pragma once
#include <cstdint>

const uint16_t EMPTY_SLOT = 32;

struct jamo_key {
    uint16_t key;            // key code (an ASCII letter)
    uint16_t initial_bits;   // Johab initial code << 10, 0 if none
    uint16_t medial_bits;    // Johab medial code << 5, 0 if none
    uint16_t final_code;     // Johab final code, 0 if none
};

extern const jamo_key jamo_key_table[33];
extern const char initial_keys[];
extern const char medial_keys[];
extern const char final_keys[];

uint16_t jamo_bits(uint16_t key, int kind);
uint16_t compound_medial(uint16_t first, uint16_t second);
uint16_t compound_final(uint16_t first, uint16_t second);
bool is_initial_key(uint16_t key);
bool is_medial_key(uint16_t key);
bool is_final_key(uint16_t key);
uint16_t assemble_syllable(uint16_t initial_key, uint16_t medial_key, uint16_t first_medial_key,
                           uint16_t final_key, uint16_t first_final_key);
