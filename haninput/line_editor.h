// Key reading and the one-line editor.
#pragma once
#include <cstdint>

extern uint16_t idle_count;      // empty keyboard polls; redraw of the status line past 200

uint16_t read_key();
uint16_t edit_line(char* buffer, int16_t column, int16_t row, int16_t max_length);
