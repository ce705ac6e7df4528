// KeyboardEvent.code to the viewer's key codes.  The rules are the
// window's (a DOS machine with a US keyboard, read by key position), so a
// Korean keyboard layout or an input method on the user's system changes
// nothing: the viewer composes Hangul itself from the key positions.
#include "frontends/web/web_keys.h"

#include "platform/key_codes.h"

#include <cstring>

namespace {

// Keys that arrive as 0 and then their PC scan code.
struct extended_key {
    const char* code;
    int scan;
};
const extended_key extended_keys[] = {
    {"F1", SCAN_F1},
    {"F2", SCAN_F2},
    {"F3", SCAN_F3},
    {"F4", SCAN_F4},
    {"F5", SCAN_F5},
    {"F6", SCAN_F6},
    {"F7", SCAN_F7},
    {"F8", SCAN_F8},
    {"F9", SCAN_F9},
    {"F10", SCAN_F10},
    {"Home", SCAN_HOME},
    {"ArrowUp", SCAN_UP},
    {"PageUp", SCAN_PGUP},
    {"ArrowLeft", SCAN_LEFT},
    {"ArrowRight", SCAN_RIGHT},
    {"End", SCAN_END},
    {"ArrowDown", SCAN_DOWN},
    {"PageDown", SCAN_PGDN},
    {"Insert", SCAN_INSERT},
    {"Delete", SCAN_DELETE},
};

// Keys that give one control byte whatever the modifiers.
struct control_key {
    const char* code;
    int byte;
};
const control_key control_keys[] = {
    {"Enter", KC_ENTER},
    {"NumpadEnter", KC_ENTER},
    {"Escape", KC_ESC},
    {"Backspace", KC_BACKSPACE},
    {"Tab", KC_TAB},
};

// The keypad: the digit with Num Lock, else the navigation key printed
// under it (scan 0: the key gives nothing).
struct keypad_key {
    const char* code;
    char digit;
    int scan;
};
const keypad_key keypad_keys[] = {
    {"Numpad0", '0', SCAN_INSERT},
    {"Numpad1", '1', SCAN_END},
    {"Numpad2", '2', SCAN_DOWN},
    {"Numpad3", '3', SCAN_PGDN},
    {"Numpad4", '4', SCAN_LEFT},
    {"Numpad5", '5', 0},
    {"Numpad6", '6', SCAN_RIGHT},
    {"Numpad7", '7', SCAN_HOME},
    {"Numpad8", '8', SCAN_UP},
    {"Numpad9", '9', SCAN_PGUP},
    {"NumpadDecimal", '.', SCAN_DELETE},
};

// Printable keys of the US layout other than letters: plain and shifted.
struct printable_key {
    const char* code;
    char plain;
    char shifted;
};
const printable_key printable_keys[] = {
    {"Digit1", '1', '!'},
    {"Digit2", '2', '@'},
    {"Digit3", '3', '#'},
    {"Digit4", '4', '$'},
    {"Digit5", '5', '%'},
    {"Digit6", '6', '^'},
    {"Digit7", '7', '&'},
    {"Digit8", '8', '*'},
    {"Digit9", '9', '('},
    {"Digit0", '0', ')'},
    {"Space", ' ', ' '},
    {"Minus", '-', '_'},
    {"Equal", '=', '+'},
    {"BracketLeft", '[', '{'},
    {"BracketRight", ']', '}'},
    {"Backslash", '\\', '|'},
    {"Semicolon", ';', ':'},
    {"Quote", '\'', '"'},
    {"Backquote", '`', '~'},
    {"Comma", ',', '<'},
    {"Period", '.', '>'},
    {"Slash", '/', '?'},
    {"NumpadDivide", '/', '/'},
    {"NumpadMultiply", '*', '*'},
    {"NumpadSubtract", '-', '-'},
    {"NumpadAdd", '+', '+'},
};

// 0..25 for "KeyA".."KeyZ", else -1.
int letter_of(const char* code) {
    if (std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && code[4] == 0)
        return code[3] - 'A';
    return -1;
}

}  // namespace

int web_key_code(const char* code, int modifiers) {
    if (!code || (modifiers & (WEB_MOD_ALT | WEB_MOD_META)))
        return 0;
    int shift = (modifiers & WEB_MOD_SHIFT) != 0;
    int ctrl = (modifiers & WEB_MOD_CTRL) != 0;
    for (const extended_key& e : extended_keys)
        if (std::strcmp(e.code, code) == 0)
            return KC_EXTENDED + e.scan;
    for (const control_key& c : control_keys)
        if (std::strcmp(c.code, code) == 0)
            return c.byte;
    int letter = letter_of(code);
    if (letter >= 0) {
        if (ctrl)
            return letter + 1;
        int upper = shift != ((modifiers & WEB_MOD_CAPS_LOCK) != 0);
        return (upper ? 'A' : 'a') + letter;
    }
    if (ctrl)
        return 0;
    for (const keypad_key& p : keypad_keys)
        if (std::strcmp(p.code, code) == 0) {
            if (modifiers & WEB_MOD_NUM_LOCK)
                return (unsigned char)p.digit;
            return p.scan ? KC_EXTENDED + p.scan : 0;
        }
    for (const printable_key& p : printable_keys)
        if (std::strcmp(p.code, code) == 0)
            return (unsigned char)(shift ? p.shifted : p.plain);
    return 0;
}
