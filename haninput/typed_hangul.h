// Hangul text that arrives as characters (an input method, a paste) made
// into the 2-set keys that type it.
#pragma once
#include <cstddef>
#include <cstdint>

// The most keys one character takes: initial, compound vowel, compound final.
const size_t TYPED_KEYS_MAX = 5;

// Fills keys with the typed jamo key codes (KC_TYPED_JAMO + the
// index of the key in jamo_key_table) that type ch on the 2-set layout, in
// order, and returns their count: 1-5 for a precomposed Hangul syllable
// (U+AC00-U+D7A3), 1-2 for a modern compatibility jamo (U+3131-U+3163;
// a compound one as its two keys); 0 for any other character, keys left
// as they were.  Fed through the automaton, the keys of a syllable give
// that syllable, also after the keys of the syllables before it.
size_t typed_hangul_keys(uint32_t ch, uint16_t keys[TYPED_KEYS_MAX]);
