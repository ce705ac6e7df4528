// The key codes the browser page makes of the keys it gets: the physical
// key (KeyboardEvent.code) as a DOS machine with a US keyboard reads it,
// the same as the window makes of its scancodes.  Pure C++, no browser.
#pragma once

// Modifier bits the page passes with each key: held keys from the event,
// lock states from its getModifierState().
const int WEB_MOD_SHIFT = 1;
const int WEB_MOD_CTRL = 2;
const int WEB_MOD_ALT = 4;
const int WEB_MOD_META = 8;
const int WEB_MOD_CAPS_LOCK = 16;
const int WEB_MOD_NUM_LOCK = 32;

// The viewer's key code for the key named code (a KeyboardEvent.code
// value such as "KeyA", "F2", "ArrowUp", "Numpad8") with the modifiers
// above, or 0 when the key gives the viewer nothing (modifier keys, Alt
// or Meta combinations, F11 and F12, keys a PC keyboard does not have).
int web_key_code(const char* code, int modifiers);
