// Pop-up windows, frames, cell runs and the paged text box.
#pragma once
#include <cstdint>

struct drawn_code;

struct popup_window {
    unsigned char* saved_cells;   // pixels of the covered cells, owned by the record
    drawn_code* saved_codes;      // their drawn codes, in the same block after the pixels
    int16_t style;                // frame style 0-3
    int16_t left, top, right, bottom;   // rectangle, frame included
};

extern const uint8_t frame_styles[4][6];

popup_window* open_window(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t style);
void close_window(popup_window* window);
void save_cells(int16_t left, int16_t top, int16_t right, int16_t bottom, unsigned char* buffer);
void restore_cells(int16_t left, int16_t top, int16_t right, int16_t bottom, const unsigned char* buffer);
void clear_cells(int16_t left, int16_t top, int16_t right, int16_t bottom);
void draw_frame(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t style);
void pad_spaces(int16_t count);
void draw_text_here(const char* text);
void draw_ascii_here(const char* text);
int16_t show_text_page(int16_t left, int16_t top, int16_t right, int16_t bottom, const char* text, int16_t page);
