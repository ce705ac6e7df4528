// The one key table of the frontends, by USB HID usage.
#include "frontends/pc_keyboard.h"

#include "platform/key_codes.h"

#include <cstdint>
#include <cstring>

namespace {

// The letters are one run of usages, named "KeyA".."KeyZ".
const int USAGE_A = 0x04;
const int USAGE_Z = 0x1D;

// The kind decides which of scan, plain and shifted pc_key_code reads; the table leaves the others
// 0.
enum pc_key_kind : uint8_t {
    GIVES_NOTHING,  // known by name, gives the viewer nothing
    EXTENDED,       // arrives as 0 and then `scan`, whatever the modifiers
    CONTROL,        // one control byte, `plain`, whatever the modifiers
    KEYPAD,         // `plain` (a digit) with Num Lock, else the navigation key `scan` (0: none)
    PRINTABLE,      // `plain`, or `shifted` with Shift; nothing with Ctrl
};

// One key as both lookups see it: pc_key_code finds it by usage, pc_key_usage by name.
struct pc_key {
    uint8_t usage;
    const char* name;  // KeyboardEvent.code
    pc_key_kind kind;
    uint8_t scan;
    char plain;
    char shifted;
};

// Both searches take the first match, so a usage or a name must stay unique, while the order of
// rows is free. Letters have no rows: both functions compute them from the run at USAGE_A, and a
// row for one would not be reached.
const pc_key pc_keys[] = {
    {0x28, "Enter", CONTROL, 0, KC_ENTER, 0},
    {0x29, "Escape", CONTROL, 0, KC_ESC, 0},
    {0x2A, "Backspace", CONTROL, 0, KC_BACKSPACE, 0},
    {0x2B, "Tab", CONTROL, 0, KC_TAB, 0},
    {0x58, "NumpadEnter", CONTROL, 0, KC_ENTER, 0},

    {0x3A, "F1", EXTENDED, SCAN_F1, 0, 0},
    {0x3B, "F2", EXTENDED, SCAN_F2, 0, 0},
    {0x3C, "F3", EXTENDED, SCAN_F3, 0, 0},
    {0x3D, "F4", EXTENDED, SCAN_F4, 0, 0},
    {0x3E, "F5", EXTENDED, SCAN_F5, 0, 0},
    {0x3F, "F6", EXTENDED, SCAN_F6, 0, 0},
    {0x40, "F7", EXTENDED, SCAN_F7, 0, 0},
    {0x41, "F8", EXTENDED, SCAN_F8, 0, 0},
    {0x42, "F9", EXTENDED, SCAN_F9, 0, 0},
    {0x43, "F10", EXTENDED, SCAN_F10, 0, 0},
    {0x49, "Insert", EXTENDED, SCAN_INSERT, 0, 0},
    {0x4A, "Home", EXTENDED, SCAN_HOME, 0, 0},
    {0x4B, "PageUp", EXTENDED, SCAN_PGUP, 0, 0},
    {0x4C, "Delete", EXTENDED, SCAN_DELETE, 0, 0},
    {0x4D, "End", EXTENDED, SCAN_END, 0, 0},
    {0x4E, "PageDown", EXTENDED, SCAN_PGDN, 0, 0},
    {0x4F, "ArrowRight", EXTENDED, SCAN_RIGHT, 0, 0},
    {0x50, "ArrowLeft", EXTENDED, SCAN_LEFT, 0, 0},
    {0x51, "ArrowDown", EXTENDED, SCAN_DOWN, 0, 0},
    {0x52, "ArrowUp", EXTENDED, SCAN_UP, 0, 0},

    {0x59, "Numpad1", KEYPAD, SCAN_END, '1', 0},
    {0x5A, "Numpad2", KEYPAD, SCAN_DOWN, '2', 0},
    {0x5B, "Numpad3", KEYPAD, SCAN_PGDN, '3', 0},
    {0x5C, "Numpad4", KEYPAD, SCAN_LEFT, '4', 0},
    {0x5D, "Numpad5", KEYPAD, 0, '5', 0},
    {0x5E, "Numpad6", KEYPAD, SCAN_RIGHT, '6', 0},
    {0x5F, "Numpad7", KEYPAD, SCAN_HOME, '7', 0},
    {0x60, "Numpad8", KEYPAD, SCAN_UP, '8', 0},
    {0x61, "Numpad9", KEYPAD, SCAN_PGUP, '9', 0},
    {0x62, "Numpad0", KEYPAD, SCAN_INSERT, '0', 0},
    {0x63, "NumpadDecimal", KEYPAD, SCAN_DELETE, '.', 0},

    {0x1E, "Digit1", PRINTABLE, 0, '1', '!'},
    {0x1F, "Digit2", PRINTABLE, 0, '2', '@'},
    {0x20, "Digit3", PRINTABLE, 0, '3', '#'},
    {0x21, "Digit4", PRINTABLE, 0, '4', '$'},
    {0x22, "Digit5", PRINTABLE, 0, '5', '%'},
    {0x23, "Digit6", PRINTABLE, 0, '6', '^'},
    {0x24, "Digit7", PRINTABLE, 0, '7', '&'},
    {0x25, "Digit8", PRINTABLE, 0, '8', '*'},
    {0x26, "Digit9", PRINTABLE, 0, '9', '('},
    {0x27, "Digit0", PRINTABLE, 0, '0', ')'},
    {0x2C, "Space", PRINTABLE, 0, ' ', ' '},
    {0x2D, "Minus", PRINTABLE, 0, '-', '_'},
    {0x2E, "Equal", PRINTABLE, 0, '=', '+'},
    {0x2F, "BracketLeft", PRINTABLE, 0, '[', '{'},
    {0x30, "BracketRight", PRINTABLE, 0, ']', '}'},
    {0x31, "Backslash", PRINTABLE, 0, '\\', '|'},
    {0x33, "Semicolon", PRINTABLE, 0, ';', ':'},
    {0x34, "Quote", PRINTABLE, 0, '\'', '"'},
    {0x35, "Backquote", PRINTABLE, 0, '`', '~'},
    {0x36, "Comma", PRINTABLE, 0, ',', '<'},
    {0x37, "Period", PRINTABLE, 0, '.', '>'},
    {0x38, "Slash", PRINTABLE, 0, '/', '?'},
    {0x54, "NumpadDivide", PRINTABLE, 0, '/', '/'},
    {0x55, "NumpadMultiply", PRINTABLE, 0, '*', '*'},
    {0x56, "NumpadSubtract", PRINTABLE, 0, '-', '-'},
    {0x57, "NumpadAdd", PRINTABLE, 0, '+', '+'},

    {0x39, "CapsLock", GIVES_NOTHING, 0, 0, 0},
    {0x44, "F11", GIVES_NOTHING, 0, 0, 0},  // the frontends' own: full screen, shape
    {0x45, "F12", GIVES_NOTHING, 0, 0, 0},
    {0x53, "NumLock", GIVES_NOTHING, 0, 0, 0},
    {0xE0, "ControlLeft", GIVES_NOTHING, 0, 0, 0},
    {0xE1, "ShiftLeft", GIVES_NOTHING, 0, 0, 0},
    {0xE2, "AltLeft", GIVES_NOTHING, 0, 0, 0},
    {0xE3, "MetaLeft", GIVES_NOTHING, 0, 0, 0},
    {0xE4, "ControlRight", GIVES_NOTHING, 0, 0, 0},
    {0xE5, "ShiftRight", GIVES_NOTHING, 0, 0, 0},
    {0xE6, "AltRight", GIVES_NOTHING, 0, 0, 0},
    {0xE7, "MetaRight", GIVES_NOTHING, 0, 0, 0},
};

// Compares as int, so a usage above 0xFF matches nothing instead of wrapping round to a low one.
const pc_key* key_of(int usage) {
    for (const pc_key& k : pc_keys)
        if (k.usage == usage)
            return &k;
    return nullptr;
}

}  // namespace

// Settles a key in three steps: Alt and Meta rule everything out, letters are computed, and the
// rest go by their kind in the table.
int pc_key_code(int usage, int modifiers) {
    // Tested first so that it covers every kind, even the EXTENDED and CONTROL keys that otherwise
    // ignore modifiers: Alt+F1 gives 0.
    if (modifiers & (PC_MOD_ALT | PC_MOD_META))
        return 0;
    int shift = (modifiers & PC_MOD_SHIFT) != 0;
    int ctrl = (modifiers & PC_MOD_CTRL) != 0;
    if (usage >= USAGE_A && usage <= USAGE_Z) {
        int letter = usage - USAGE_A;
        // Ctrl wins over Shift and Caps Lock and gives the control codes 1 to 26: Ctrl+C is usage
        // 0x06, letter 2, code 3.
        if (ctrl)
            return letter + 1;
        // Shift and Caps Lock cancel each other out: either one alone gives 'C', both together
        // give 'c'.
        int upper = shift != ((modifiers & PC_MOD_CAPS_LOCK) != 0);
        return (upper ? 'A' : 'a') + letter;
    }
    // A usage without a row, 0 included, ends here as a key that gives nothing.
    const pc_key* k = key_of(usage);
    if (!k)
        return 0;
    switch (k->kind) {
    case EXTENDED: return KC_EXTENDED + k->scan;
    // The cast keeps the code from turning negative where char is signed, as in the cases below.
    case CONTROL: return (unsigned char)k->plain;
    case KEYPAD:
        // Ctrl silences the whole keypad block, its navigation keys too, whereas Ctrl with the
        // separate arrow keys still gives the arrow.
        if (ctrl)
            return 0;
        // Shift is not consulted: Numpad8 gives '8' with Num Lock and Up without it, whether Shift
        // is held or not.
        if (modifiers & PC_MOD_NUM_LOCK)
            return (unsigned char)k->plain;
        // Numpad5 has no navigation key, and its scan of 0 must become 0 rather than a bare
        // KC_EXTENDED, which would look like a key.
        return k->scan ? KC_EXTENDED + k->scan : 0;
    case PRINTABLE:
        if (ctrl)
            return 0;
        // Caps Lock plays no part outside the letters: Digit1 gives '!' with Shift only.
        return (unsigned char)(shift ? k->shifted : k->plain);
    case GIVES_NOTHING: break;
    }
    return 0;
}

// The result feeds pc_key_code. A modifier such as "ShiftLeft" has a real usage, 0xE1, that gives
// no key code; an unknown name gives 0, which no row uses, so it gives none either.
int pc_key_usage(const char* code) {
    if (!code)
        return 0;
    // The tests run left to right, so no byte past the terminator is read: "Key" stops at code[3],
    // and "KeyAB" fails at code[4]. "KeyC" gives 0x04 + 2 = 0x06.
    if (std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && code[4] == 0)
        return USAGE_A + (code[3] - 'A');
    // Names match exactly, case included, so "Keya" or "f2" finds nothing.
    for (const pc_key& k : pc_keys)
        if (std::strcmp(k.name, code) == 0)
            return k.usage;
    return 0;
}
