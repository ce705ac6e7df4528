// Key reading and the one-line editor.
#pragma once
#include <cstdint>

extern uint16_t idle_count;  // empty keyboard polls; redraw of the status line past 200

// What read_key calls while it waits, every 201 empty polls, and what
// edit_line calls as soon as F2 has changed the input mode: the viewer
// installs its status-line redraw here at start-up, so the clock and the
// mode mark stay current without this layer knowing what it draws.  Null
// (the value a program starts with) means nothing is called.
typedef void (*idle_redraw_fn)();
extern idle_redraw_fn idle_redraw;
// Installs fn as idle_redraw (null: none); changes nothing else.
void set_idle_redraw(idle_redraw_fn fn);

// Blocks until a key arrives and returns its key code (a plain key its
// byte, an extended key KC_EXTENDED + its scan code; platform/key_codes.h).
// While it waits it counts idle_count up and calls idle_redraw each time
// the count passes 200 (the count restarts at 0).  Once input has ended
// for good it returns Esc at once.  Changes only idle_count and what
// idle_redraw draws.
uint16_t read_key();
// Edits buffer (NUL-terminated, room for max_length + 1 bytes) on row at
// column until a key that ends editing (Enter, Esc, Up, Down, Left, Right,
// F1 and F3-F10; F2 switches the input mode and editing goes on) and
// returns that key.  Changes buffer (never past max_length bytes),
// idle_count (0 at the start), the automaton state and the drawing of the
// row; calls idle_redraw right after the row is drawn whenever the input
// mode has changed; leaves johab_input at 1 and the attributes as they
// were.
uint16_t edit_line(char* buffer, int16_t column, int16_t row, int16_t max_length);
