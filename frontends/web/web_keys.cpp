// KeyboardEvent.code to the viewer's key codes.  The rules are the
// window's (a DOS machine with a US keyboard, read by key position), so a
// Korean keyboard layout or an input method on the user's system changes
// nothing: the viewer composes Hangul itself from the key positions.
#include "frontends/web/web_keys.h"

#include <cstring>

namespace {

// Keys that arrive as 0 and then their PC scan code.
struct extended_key {
    const char* code;
    int scan;
};
const extended_key extended_keys[] = {
    {"F1", 59}, {"F2", 60}, {"F3", 61}, {"F4", 62}, {"F5", 63},
    {"F6", 64}, {"F7", 65}, {"F8", 66}, {"F9", 67}, {"F10", 68},
    {"Home", 71}, {"ArrowUp", 72}, {"PageUp", 73},
    {"ArrowLeft", 75}, {"ArrowRight", 77}, {"End", 79},
    {"ArrowDown", 80}, {"PageDown", 81}, {"Insert", 82}, {"Delete", 83},
};

// Keys that give one control byte whatever the modifiers.
struct control_key {
    const char* code;
    int byte;
};
const control_key control_keys[] = {
    {"Enter", 13}, {"NumpadEnter", 13}, {"Escape", 27}, {"Backspace", 8}, {"Tab", 9},
};

// The keypad: the digit with Num Lock, else the navigation key printed
// under it (scan 0: the key gives nothing).
struct keypad_key {
    const char* code;
    char digit;
    int scan;
};
const keypad_key keypad_keys[] = {
    {"Numpad0", '0', 82}, {"Numpad1", '1', 79}, {"Numpad2", '2', 80},
    {"Numpad3", '3', 81}, {"Numpad4", '4', 75}, {"Numpad5", '5', 0},
    {"Numpad6", '6', 77}, {"Numpad7", '7', 71}, {"Numpad8", '8', 72},
    {"Numpad9", '9', 73}, {"NumpadDecimal", '.', 83},
};

// Printable keys of the US layout other than letters: plain and shifted.
struct printable_key {
    const char* code;
    char plain;
    char shifted;
};
const printable_key printable_keys[] = {
    {"Digit1", '1', '!'}, {"Digit2", '2', '@'}, {"Digit3", '3', '#'},
    {"Digit4", '4', '$'}, {"Digit5", '5', '%'}, {"Digit6", '6', '^'},
    {"Digit7", '7', '&'}, {"Digit8", '8', '*'}, {"Digit9", '9', '('},
    {"Digit0", '0', ')'},
    {"Space", ' ', ' '},
    {"Minus", '-', '_'}, {"Equal", '=', '+'},
    {"BracketLeft", '[', '{'}, {"BracketRight", ']', '}'},
    {"Backslash", '\\', '|'}, {"Semicolon", ';', ':'},
    {"Quote", '\'', '"'}, {"Backquote", '`', '~'},
    {"Comma", ',', '<'}, {"Period", '.', '>'},
    {"Slash", '/', '?'},
    {"NumpadDivide", '/', '/'}, {"NumpadMultiply", '*', '*'},
    {"NumpadSubtract", '-', '-'}, {"NumpadAdd", '+', '+'},
};

// 0..25 for "KeyA".."KeyZ", else -1.
int letter_of(const char* code)
{
    if (std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && code[4] == 0)
        return code[3] - 'A';
    return -1;
}

}  // namespace

int web_key_code(const char* code, int modifiers)
{
    if (!code || (modifiers & (WEB_MOD_ALT | WEB_MOD_META)))
        return 0;
    int shift = (modifiers & WEB_MOD_SHIFT) != 0;
    int ctrl = (modifiers & WEB_MOD_CTRL) != 0;
    for (const extended_key& e : extended_keys)
        if (std::strcmp(e.code, code) == 0)
            return 255 + e.scan;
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
            return p.scan ? 255 + p.scan : 0;
        }
    for (const printable_key& p : printable_keys)
        if (std::strcmp(p.code, code) == 0)
            return (unsigned char)(shift ? p.shifted : p.plain);
    return 0;
}
