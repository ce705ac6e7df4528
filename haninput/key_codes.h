// The key codes the programs act on.  A plain key is its character byte;
// an extended key, which the keyboard gives as 0 and then its scan code,
// is 255 plus that scan code, so no key code reaches 0x8000 and key codes
// and Johab codes can share one 16-bit value.
#pragma once
#include <cstdint>

const uint16_t EXTENDED_KEY_BASE = 255;   // key code = this + scan code

const uint16_t KEY_BACKSPACE = 8;
const uint16_t KEY_ENTER = 13;
const uint16_t KEY_ESC = 27;
const uint16_t KEY_F1 = 314;     // scan code 59
const uint16_t KEY_F2 = 315;     // the Hangul/English switch
const uint16_t KEY_F3 = 316;
const uint16_t KEY_F10 = 323;    // F1-F10 are 314-323
const uint16_t KEY_HOME = 326;   // scan code 71
const uint16_t KEY_UP = 327;
const uint16_t KEY_LEFT = 330;
const uint16_t KEY_RIGHT = 332;
const uint16_t KEY_END = 334;
const uint16_t KEY_DOWN = 335;

// Jamo keys typed by an input method or a paste: key code
// TYPED_JAMO_KEY_BASE + i is the key of jamo_key_table[i], composed as
// Hangul whatever the input mode.  Their scan codes (0xC0-0xE0) are key
// releases on a PC keyboard, which never arrive as keys.
const uint16_t TYPED_JAMO_KEY_BASE = EXTENDED_KEY_BASE + 0xC0;
const uint16_t TYPED_JAMO_KEY_COUNT = 33;
