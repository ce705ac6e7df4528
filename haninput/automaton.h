// The 2-set Hangul input automaton.
#pragma once
#include <cstdint>

struct automaton_rec {
    uint16_t hangul_mode;     // 1 Hangul, 0 English
    uint8_t automaton_state;  // 0, 1, 2, 21, 22 or 23
    uint16_t initial_key;     // composition slots; EMPTY_SLOT when empty
    uint16_t medial_key;
    uint16_t first_medial_key;
    uint16_t final_key;
    uint16_t first_final_key;
};

extern automaton_rec automaton;
void reset_automaton_rec();  // program start: English, state 0, slots empty

// Feeds one key code with the Shift state (nonzero: a Shift key is down)
// to the automaton and returns commit in the low 16 bits, pending in the
// high 16 bits.  commit is 0, a finished Johab syllable, or a key code to
// act on now; pending is 0, the Johab code of the syllable under
// composition (shown, not stored), or a key code to act on at the next
// step without reading the keyboard.  F2 toggles hangul_mode and hands
// over what was under composition; in English mode every key passes
// through as commit.  Changes the automaton record only.
uint32_t hangul_automaton(uint16_t key, int shift);
// Empties the composition (state 0, every slot EMPTY_SLOT); hangul_mode
// is kept.
void reset_automaton();
