// The key codes the programs act on, and the PC scan codes they are made
// of.  A plain key is its character byte; an extended key, which the
// keyboard gives as 0 and then its scan code, is KC_EXTENDED plus that
// scan code, so no key code reaches 0x8000 and key codes and Johab codes
// can share one 16-bit value.
//
// Every backend turns its keys into these values and every reader of keys
// compares against them.  The KC_ prefix keeps the names apart from the
// KEY_ macros of <curses.h>, which the terminal frontend includes.
#pragma once
#include <cstdint>

// Scan codes of the PC keyboard for the keys that arrive as 0 and then
// the scan code.
const uint8_t SCAN_F1 = 59, SCAN_F2 = 60, SCAN_F3 = 61, SCAN_F4 = 62, SCAN_F5 = 63,
              SCAN_F6 = 64, SCAN_F7 = 65, SCAN_F8 = 66, SCAN_F9 = 67, SCAN_F10 = 68,
              SCAN_F11 = 133, SCAN_F12 = 134;
const uint8_t SCAN_HOME = 71, SCAN_UP = 72, SCAN_PGUP = 73, SCAN_LEFT = 75, SCAN_RIGHT = 77,
              SCAN_END = 79, SCAN_DOWN = 80, SCAN_PGDN = 81, SCAN_INSERT = 82,
              SCAN_DELETE = 83;

const uint16_t KC_EXTENDED = 255;  // key code = this + scan code

// Plain keys: their character byte.
const uint16_t KC_BACKSPACE = 8;
const uint16_t KC_TAB = 9;
const uint16_t KC_ENTER = 13;
const uint16_t KC_ESC = 27;

// Extended keys.
const uint16_t KC_F1 = KC_EXTENDED + SCAN_F1;  // 314
const uint16_t KC_F2 = KC_EXTENDED + SCAN_F2;  // the Hangul/English switch
const uint16_t KC_F3 = KC_EXTENDED + SCAN_F3;
const uint16_t KC_F4 = KC_EXTENDED + SCAN_F4;
const uint16_t KC_F5 = KC_EXTENDED + SCAN_F5;
const uint16_t KC_F6 = KC_EXTENDED + SCAN_F6;
const uint16_t KC_F7 = KC_EXTENDED + SCAN_F7;
const uint16_t KC_F8 = KC_EXTENDED + SCAN_F8;
const uint16_t KC_F9 = KC_EXTENDED + SCAN_F9;
const uint16_t KC_F10 = KC_EXTENDED + SCAN_F10;  // 323: F1-F10 are one run
const uint16_t KC_F11 = KC_EXTENDED + SCAN_F11;
const uint16_t KC_F12 = KC_EXTENDED + SCAN_F12;
const uint16_t KC_HOME = KC_EXTENDED + SCAN_HOME;  // 326
const uint16_t KC_UP = KC_EXTENDED + SCAN_UP;
const uint16_t KC_PGUP = KC_EXTENDED + SCAN_PGUP;
const uint16_t KC_LEFT = KC_EXTENDED + SCAN_LEFT;
const uint16_t KC_RIGHT = KC_EXTENDED + SCAN_RIGHT;
const uint16_t KC_END = KC_EXTENDED + SCAN_END;
const uint16_t KC_DOWN = KC_EXTENDED + SCAN_DOWN;
const uint16_t KC_PGDN = KC_EXTENDED + SCAN_PGDN;
const uint16_t KC_INSERT = KC_EXTENDED + SCAN_INSERT;
const uint16_t KC_DELETE = KC_EXTENDED + SCAN_DELETE;

// Jamo keys typed by an input method or a paste: key code
// KC_TYPED_JAMO + i is the key of jamo_key_table[i] (haninput), composed
// as Hangul whatever the input mode.  Their scan codes (0xC0-0xE0) are key
// releases on a PC keyboard, which never arrive as keys.
const uint16_t KC_TYPED_JAMO = KC_EXTENDED + 0xC0;
const uint16_t KC_TYPED_JAMO_COUNT = 33;

static_assert(KC_F1 == 314 && KC_F10 == 323 && KC_HOME == 326 && KC_DOWN == 335,
              "the key codes the viewer's keys are known by");
