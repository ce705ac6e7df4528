// The key codes the frontends make of their keys: a DOS machine with a US
// keyboard, as the viewer expects them.
#include "frontends/frontend.h"

#include <gtest/gtest.h>

#ifdef KALMOR_HAVE_SDL2
#include <SDL.h>

// Checks sdl_key_code row by row. Plain keys give their ASCII character, Ctrl with a letter gives
// the letter's place in the alphabet (A is 1, H is 8, the same code as Backspace), and 0 means the
// key yields nothing for the viewer.
TEST(WindowKeys, AsAUsKeyboardUnderDos) {
    struct row {
        SDL_Scancode key;
        int mod;
        int code;
    };
    // Codes above 255 are 255 plus the PC scan code: F1 is scan code 59, so 314, and Up is 72, so
    // 327. Shift leaves F2 at 315.
    const row rows[] = {
        {SDL_SCANCODE_A, 0, 'a'},
        {SDL_SCANCODE_A, KMOD_LSHIFT, 'A'},
        {SDL_SCANCODE_Z, KMOD_RSHIFT, 'Z'},
        {SDL_SCANCODE_A, KMOD_CAPS, 'A'},                // Caps Lock: letters only
        {SDL_SCANCODE_A, KMOD_CAPS | KMOD_LSHIFT, 'a'},  // and Shift undoes it
        {SDL_SCANCODE_1, KMOD_CAPS, '1'},
        {SDL_SCANCODE_1, KMOD_LSHIFT, '!'},
        {SDL_SCANCODE_SLASH, KMOD_RSHIFT, '?'},
        {SDL_SCANCODE_GRAVE, 0, '`'},
        {SDL_SCANCODE_SPACE, 0, ' '},
        {SDL_SCANCODE_A, KMOD_LCTRL, 1},
        {SDL_SCANCODE_H, KMOD_LCTRL, 8},
        {SDL_SCANCODE_RETURN, 0, 13},
        {SDL_SCANCODE_KP_ENTER, 0, 13},
        {SDL_SCANCODE_ESCAPE, 0, 27},
        {SDL_SCANCODE_BACKSPACE, 0, 8},
        {SDL_SCANCODE_F1, 0, 314},
        {SDL_SCANCODE_F2, KMOD_LSHIFT, 315},
        {SDL_SCANCODE_F10, 0, 323},
        {SDL_SCANCODE_HOME, 0, 326},
        {SDL_SCANCODE_UP, 0, 327},
        {SDL_SCANCODE_LEFT, 0, 330},
        {SDL_SCANCODE_RIGHT, 0, 332},
        {SDL_SCANCODE_END, 0, 334},
        {SDL_SCANCODE_DOWN, 0, 335},
        {SDL_SCANCODE_KP_8, 0, 327},  // keypad without Num Lock
        {SDL_SCANCODE_KP_8, KMOD_NUM, '8'},
        {SDL_SCANCODE_KP_5, 0, 0},
        {SDL_SCANCODE_F11, 0, 0},  // the frontend's own keys
        {SDL_SCANCODE_F12, 0, 0},
        {SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, 0},
        {SDL_SCANCODE_X, KMOD_LALT, 0},
    };
    for (const row& r : rows)
        EXPECT_EQ(r.code, sdl_key_code(r.key, r.mod)) << SDL_GetScancodeName(r.key) << " mod " << r.mod;
}
#endif

#ifdef KALMOR_HAVE_NCURSESW
#include <curses.h>

// A terminal reports characters, not the state of Shift, so terminal_key_code has to infer Shift
// from the character itself; only a capital letter sets it here, and '!' does not.
TEST(TerminalKeys, DecodedKeysAndTheShiftOfCapitals) {
    struct row {
        // Tells a curses KEY_ code from a character, since the numbers overlap: KEY_DOWN is 258,
        // which is also a letter in Unicode.
        int is_key;
        unsigned value;
        int code;
        int shift;
    };
    // Line feed and carriage return both become Enter (13), and 127 and 8 both become Backspace
    // (8).
    const row rows[] = {
        {0, 'r', 'r', 0},
        {0, 'R', 'R', 1},  // R is ㄲ in Hangul mode: typed with Shift
        {0, '!', '!', 0},
        {0, 10, 13, 0},
        {0, 13, 13, 0},
        {0, 127, 8, 0},
        {0, 8, 8, 0},
        {0, 27, 27, 0},
        {0, 0xAC00, 0, 0},  // text of a desktop input method
        {1, (unsigned)KEY_F(1), 314, 0},
        {1, (unsigned)KEY_F(10), 323, 0},
        {1, KEY_HOME, 326, 0},
        {1, KEY_UP, 327, 0},
        {1, KEY_LEFT, 330, 0},
        {1, KEY_RIGHT, 332, 0},
        {1, KEY_END, 334, 0},
        {1, KEY_DOWN, 335, 0},
        {1, KEY_BACKSPACE, 8, 0},
        {1, KEY_ENTER, 13, 0},
        {1, KEY_MOUSE, 0, 0},
    };
    for (const row& r : rows) {
        // No row expects -1, so a call that leaves shift unwritten fails the second check.
        int shift = -1;
        EXPECT_EQ(r.code, terminal_key_code(r.is_key, r.value, &shift)) << r.is_key << " " << r.value;
        EXPECT_EQ(r.shift, shift) << r.is_key << " " << r.value;
    }
}
#endif
