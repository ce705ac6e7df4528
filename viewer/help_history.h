// The help window (F1), the search history and its list picker (F3).
#pragma once
#include <cstdint>

const int HISTORY_SLOTS = 30;
const int HISTORY_SLOT_SIZE = 80;

extern const char* const help_lines[3];  // KS code, drawn at column 5 of rows 4-6

// 30 slots of 80 bytes, allocated by the viewer at start-up; a slot whose
// first byte is NUL is empty, and the words always fill slots 0..k-1.
extern char* search_history[HISTORY_SLOTS];
void reset_history();  // releases the slots; every pointer back to null

// Opens the help window (columns 2-65, rows 3-7) with help_lines, waits
// for one key (read_key) and closes it; the screen is as before, and
// johab_input is left at 0.
void show_help();
// Lets the user pick one of the 30 slots (pick_from_list, empty slots
// included) in a window over rows 4-8 and copies the word picked into
// word (80 bytes); Esc leaves word unchanged.  The screen is as before.
void pick_history_word(char* word);
// Stores word in the first empty slot; an empty word or one already in
// the history changes nothing, and when all 30 slots are used every word
// moves one slot on (slot 29's is dropped) and word takes slot 0.
// Changes only the slots' contents.
void add_to_history(const char* word);
// Shows rows items of the count strings from (column, row) and lets the
// user pick one with Up, Down, Home and End (the bar never moves onto an
// empty item); returns its index on Enter, or -1 for Esc.  count >= rows.
// Leaves johab_input at 1; changes nothing but the drawing.
int16_t pick_from_list(char* const* items, int16_t column, int16_t row, int16_t rows, int16_t count);
