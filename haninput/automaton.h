// The 2-set Hangul input automaton.
#pragma once
#include <cstdint>

struct automaton_rec {
    uint16_t hangul_mode;        // 1 Hangul, 0 English
    uint8_t automaton_state;     // 0, 1, 2, 21, 22 or 23
    uint16_t initial_key;        // composition slots; EMPTY_SLOT when empty
    uint16_t medial_key;
    uint16_t first_medial_key;
    uint16_t final_key;
    uint16_t first_final_key;
};

extern automaton_rec automaton;
void reset_automaton_rec();      // program start: English, state 0, slots empty

// commit in the low 16 bits, pending in the high 16 bits.
uint32_t hangul_automaton(uint16_t key, int shift);
void reset_automaton();
