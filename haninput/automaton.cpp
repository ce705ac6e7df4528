// The 2-set Hangul input automaton: one key in, (commit, pending) out.
//
// commit is what the caller stores now: 0, a finished Johab syllable, or
// a key code to act on.  pending is 0, the Johab code of the syllable
// under composition (shown, not stored), or a key code the caller must
// act on at its next step without reading the keyboard.
#include "haninput/automaton.h"

#include "haninput/jamo_keys.h"
#include "hancodes/codes.h"
#include "platform/key_codes.h"

// Program start: English, nothing under composition.
automaton_rec automaton = {0, 0, EMPTY_SLOT, EMPTY_SLOT, EMPTY_SLOT, EMPTY_SLOT, EMPTY_SLOT};

// States: what is under composition.
enum : uint8_t {
    ST_EMPTY = 0,            // nothing
    ST_INITIAL = 1,          // a lone initial consonant
    ST_VOWEL = 2,            // a simple vowel, with or without initial
    ST_COMPOUND_VOWEL = 21,  // a compound vowel, with or without initial
    ST_FINAL = 22,           // a vowel and one final consonant
    ST_COMPOUND_FINAL = 23,  // a vowel and a compound final
};

static void empty_slots() {
    automaton.initial_key = EMPTY_SLOT;
    automaton.medial_key = EMPTY_SLOT;
    automaton.first_medial_key = EMPTY_SLOT;
    automaton.final_key = EMPTY_SLOT;
    automaton.first_final_key = EMPTY_SLOT;
}

void reset_automaton() {
    automaton.automaton_state = ST_EMPTY;
    empty_slots();
}

void reset_automaton_rec() {
    automaton.hangul_mode = 0;
    reset_automaton();
}

static uint16_t assemble() {
    return assemble_syllable(automaton.initial_key, automaton.medial_key, automaton.first_medial_key,
                             automaton.final_key, automaton.first_final_key);
}

static bool any_slot_filled() {
    return automaton.initial_key != EMPTY_SLOT || automaton.medial_key != EMPTY_SLOT ||
           automaton.first_medial_key != EMPTY_SLOT || automaton.final_key != EMPTY_SLOT ||
           automaton.first_final_key != EMPTY_SLOT;
}

static uint32_t result(uint16_t commit, uint16_t pending) {
    return static_cast<uint32_t>(commit) | (static_cast<uint32_t>(pending) << 16);
}

// The syllable so far is finished; k starts the next one as its initial.
static uint32_t new_syllable_with_initial(uint16_t k) {
    uint16_t commit = assemble();
    empty_slots();
    automaton.initial_key = k;
    automaton.automaton_state = ST_INITIAL;
    return result(commit, assemble());
}

// The syllable so far is finished; k is no jamo and goes back to the caller.
static uint32_t flush(uint16_t k) {
    uint16_t commit = assemble();
    empty_slots();
    automaton.automaton_state = ST_EMPTY;
    return result(commit, k);
}

// The syllable so far is finished; the vowel k starts a vowel-only one.
static uint32_t new_syllable_with_vowel(uint16_t k) {
    uint16_t commit = assemble();
    empty_slots();
    automaton.medial_key = k;
    automaton.automaton_state = ST_VOWEL;
    return result(commit, assemble());
}

// A vowel after a final: the syllable is finished with the given final
// (none, or the first consonant of a compound), and the consonant that
// stood last moves on as the initial of a new syllable with vowel k.
static uint32_t move_final_to_next(uint16_t kept_final, uint16_t k) {
    uint16_t commit = assemble_syllable(automaton.initial_key, automaton.medial_key,
                                        automaton.first_medial_key, kept_final, EMPTY_SLOT);
    uint16_t moved = automaton.final_key;
    empty_slots();
    automaton.initial_key = moved;
    automaton.medial_key = k;
    automaton.automaton_state = ST_VOWEL;
    return result(commit, assemble());
}

// Upper-case every letter, then let Shift pick the Shift layer of the
// seven keys that have one.  Caps Lock thus has no effect.
static uint16_t normalise_key(uint16_t key, int shift) {
    uint16_t k = key_to_upper(key);
    if (shift != 0) {
        switch (k) {
        case 'E':
        case 'O':
        case 'P':
        case 'Q':
        case 'R':
        case 'T':
        case 'W':
            k = key_to_lower(k);
            break;
        default:
            break;
        }
    }
    return k;
}

uint32_t hangul_automaton(uint16_t key, int shift) {
    if (key == KC_F2) {
        automaton.hangul_mode = automaton.hangul_mode ? 0 : 1;
        uint16_t commit = any_slot_filled() ? assemble() : 0;
        empty_slots();
        automaton.automaton_state = ST_EMPTY;
        return result(commit, 0);
    }
    // A jamo key typed by an input method or a paste is composed whatever
    // the mode; in English mode, the next other key finishes its syllable.
    bool typed = key >= KC_TYPED_JAMO && key < KC_TYPED_JAMO + KC_TYPED_JAMO_COUNT;
    if (automaton.hangul_mode == 0 && !typed) return any_slot_filled() ? flush(key) : result(key, 0);

    uint16_t k = typed ? jamo_key_table[key - KC_TYPED_JAMO].key : normalise_key(key, shift);
    switch (automaton.automaton_state) {
    case ST_EMPTY:
        empty_slots();
        if (is_initial_key(k)) {
            automaton.initial_key = k;
            automaton.automaton_state = ST_INITIAL;
            return result(0, assemble());
        }
        if (is_medial_key(k)) {
            automaton.medial_key = k;
            automaton.automaton_state = ST_VOWEL;
            return result(0, assemble());
        }
        return result(k, 0);

    case ST_INITIAL:
        if (is_medial_key(k)) {
            automaton.medial_key = k;
            automaton.automaton_state = ST_VOWEL;
            return result(0, assemble());
        }
        if (is_initial_key(k)) return new_syllable_with_initial(k);
        return flush(k);

    case ST_VOWEL:
        if (is_final_key(k)) {
            automaton.final_key = k;
            automaton.automaton_state = ST_FINAL;
            return result(0, assemble());
        }
        if (is_initial_key(k)) return new_syllable_with_initial(k);  // ㄸ ㅃ ㅉ
        if (is_medial_key(k)) {
            if (compound_medial(automaton.medial_key, k) != 0) {
                automaton.first_medial_key = automaton.medial_key;
                automaton.medial_key = k;
                automaton.automaton_state = ST_COMPOUND_VOWEL;
                return result(0, assemble());
            }
            return new_syllable_with_vowel(k);
        }
        return flush(k);

    case ST_COMPOUND_VOWEL:
        if (is_final_key(k)) {
            automaton.final_key = k;
            automaton.automaton_state = ST_FINAL;
            return result(0, assemble());
        }
        if (is_initial_key(k)) return new_syllable_with_initial(k);  // ㄸ ㅃ ㅉ
        if (is_medial_key(k)) return new_syllable_with_vowel(k);     // no triple vowels
        return flush(k);

    case ST_FINAL:
        if (is_final_key(k)) {
            if (compound_final(automaton.final_key, k) != 0) {
                automaton.first_final_key = automaton.final_key;
                automaton.final_key = k;
                automaton.automaton_state = ST_COMPOUND_FINAL;
                return result(0, assemble());
            }
            return new_syllable_with_initial(k);
        }
        if (is_medial_key(k)) return move_final_to_next(EMPTY_SLOT, k);
        if (is_initial_key(k)) return new_syllable_with_initial(k);  // ㄸ ㅃ ㅉ
        return flush(k);

    case ST_COMPOUND_FINAL:
        if (is_medial_key(k)) return move_final_to_next(automaton.first_final_key, k);
        if (is_initial_key(k)) return new_syllable_with_initial(k);  // no compound of a compound
        return flush(k);

    default:
        // Not a state this code ever sets: start over from state 0.
        reset_automaton();
        return hangul_automaton(key, shift);
    }
}
