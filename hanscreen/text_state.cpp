// The text state of the graphics text screen and its save/restore
// operations.  Every saved copy holds one level: a second save before the
// matching restore overwrites the first.
#include "hanscreen/text_state.h"

text_state_rec text_state;

void reset_text_state() {
    text_state = text_state_rec{};
}

// The full-screen window and the home position; attributes and
// johab_input are left as they are.
void init_text_state() {
    text_state.text_window.left = 0;
    text_state.text_window.right = 79;
    text_state.text_window.top = 0;
    text_state.text_window.bottom = 11;
    text_state.pos_x = 0;
    text_state.pos_y = 0;
}

void save_text_pos() {
    text_state.saved_pos_x = text_state.pos_x;
    text_state.saved_pos_y = text_state.pos_y;
}

void restore_text_pos() {
    text_state.pos_x = text_state.saved_pos_x;
    text_state.pos_y = text_state.saved_pos_y;
}

void save_johab_input() { text_state.saved_johab_input = text_state.johab_input; }
void restore_johab_input() { text_state.johab_input = text_state.saved_johab_input; }

void save_attributes() { text_state.saved_attributes = text_state.attributes; }
void restore_attributes() { text_state.attributes = text_state.saved_attributes; }

// Clears only the reverse bit (0x02); the other bits of the mask stay.
void clear_attributes() { text_state.attributes &= (uint8_t)~0x02; }

// Arguments come left, top, right, bottom; the record stores left,
// right, top, bottom.
void set_window(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    text_state.text_window.left = left;
    text_state.text_window.right = right;
    text_state.text_window.top = top;
    text_state.text_window.bottom = bottom;
}

void save_window() { text_state.saved_window = text_state.text_window; }
void restore_window() { text_state.text_window = text_state.saved_window; }
