// The help window (F1), the search history and its list picker (F3).
#pragma once
#include <cstdint>

const int HISTORY_SLOTS = 30;
const int HISTORY_SLOT_SIZE = 80;

extern const char* const help_lines[3];   // KS code, drawn at column 5 of rows 4-6

// 30 slots of 80 bytes, allocated by the viewer at start-up; a slot whose
// first byte is NUL is empty, and the words always fill slots 0..k-1.
extern char* search_history[HISTORY_SLOTS];
void reset_history();            // releases the slots; every pointer back to null

void show_help();                // returns after one key
void pick_history_word(char* word);        // word (80 bytes) unchanged when the user leaves
void add_to_history(const char* word);
// Shows rows items of the count strings from (column, row) and lets the
// user pick one; returns its index, or -1 for Esc.  count >= rows.
int16_t pick_from_list(char* const* items, int16_t column, int16_t row, int16_t rows, int16_t count);
