// The text state of the graphics text screen: position, attribute mask,
// text window, conversion flag, and one saved copy of each.
#pragma once
#include <cstdint>

struct cell_window {
    int16_t left;    // column at which a wrapped line continues
    int16_t right;   // last column a line may use
    int16_t top;     // top row (saved and restored, never read by drawing)
    int16_t bottom;  // bottom row (likewise)
};

struct text_state_rec {
    int16_t pos_x;               // pixel x of the next glyph
    int16_t pos_y;               // pixel y of the next glyph
    uint8_t attributes;          // attribute mask; bit 0x02 is reverse
    cell_window text_window;     // wrap columns
    uint16_t johab_input;        // 0: strings are KS code; nonzero: Johab already
    int16_t saved_pos_x;         // copy of pos_x
    int16_t saved_pos_y;         // copy of pos_y
    uint8_t saved_attributes;    // copy of the whole attribute byte
    uint16_t saved_johab_input;  // copy of johab_input
    cell_window saved_window;    // copy of text_window
};

extern text_state_rec text_state;
void reset_text_state();  // everything to its value at program start (all 0)

// Each saved copy holds one level: a second save before the matching
// restore overwrites the first.  None of these return anything, and each
// changes only the fields it names.

// The full-screen window (columns 0-79, rows 0-11) and the home position;
// attributes and johab_input are left as they are.
void init_text_state();
void save_text_pos();        // saved_pos_x/y = pos_x/y
void restore_text_pos();     // pos_x/y = saved_pos_x/y
void save_johab_input();     // saved_johab_input = johab_input
void restore_johab_input();  // johab_input = saved_johab_input
void save_attributes();      // saved_attributes = attributes (the whole byte)
void restore_attributes();   // attributes = saved_attributes
void clear_attributes();     // clears the reverse bit only; the other bits stay
// text_window = the given columns and rows (the record stores left,
// right, top, bottom).
void set_window(int16_t left, int16_t top, int16_t right, int16_t bottom);
void save_window();     // saved_window = text_window
void restore_window();  // text_window = saved_window
