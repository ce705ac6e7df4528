// The PC keyboard as a DOS machine with a US layout reads it: one table
// for every frontend that gets its keys by position.  Each key is known
// by its USB HID usage (the keyboard page; SDL's scancodes are these
// numbers) and by the name a browser gives it (KeyboardEvent.code), so a
// keyboard layout or an input method on the user's system changes
// nothing: the viewer composes Hangul itself from the key positions.
#pragma once

// The modifiers held or locked with a key.  The page's script sends
// these bits as they are (page.js).
const int PC_MOD_SHIFT = 1;
const int PC_MOD_CTRL = 2;
const int PC_MOD_ALT = 4;
const int PC_MOD_META = 8;  // the Windows or Command key
const int PC_MOD_CAPS_LOCK = 16;
const int PC_MOD_NUM_LOCK = 32;

// Returns the viewer's key code (platform/key_codes.h) for the key with
// HID usage `usage` under `modifiers`, or 0 when the key gives the viewer
// nothing: modifier keys, Alt or Meta combinations, F11 and F12 (which
// the frontends keep), keys a PC keyboard does not have.  Changes nothing.
int pc_key_code(int usage, int modifiers);
// Returns the HID usage of the key a browser names `code` ("KeyA", "F2",
// "ArrowUp", "Numpad8", "ShiftLeft"...), or 0 for a name the table does
// not hold (nullptr included).  Changes nothing.
int pc_key_usage(const char* code);
