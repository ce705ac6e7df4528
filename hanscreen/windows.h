// Pop-up windows, frames, cell runs and the paged text box.
#pragma once
#include <cstdint>

struct drawn_code;

struct popup_window {
    unsigned char* saved_cells;        // pixels of the covered cells, owned by the record
    drawn_code* saved_codes;           // their drawn codes, in the same block after the pixels
    int16_t style;                     // frame style 0-3
    int16_t left, top, right, bottom;  // rectangle, frame included
};

extern const uint8_t frame_styles[4][6];

// Saves the pixels of the rectangle's cells, clears them and draws the
// frame in style; returns the window record, which the caller owns until
// close_window.  No memory: fatal_error FATAL_NO_WINDOW (record) or
// FATAL_NO_WINDOW_CELLS (pixels), with nothing left allocated.
popup_window* open_window(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t style);
// Puts back the pixels open_window saved and releases the record and its
// pixels; the text state is not touched.
void close_window(popup_window* window);
// Copies the rectangle's cells, 16 bytes a cell, column by column and top
// to bottom within a column, into buffer; changes only buffer.
void save_cells(int16_t left, int16_t top, int16_t right, int16_t bottom, unsigned char* buffer);
// Writes cells saved by save_cells back, in the same order; changes only
// video memory.
void restore_cells(int16_t left, int16_t top, int16_t right, int16_t bottom, const unsigned char* buffer);
// A space in every cell with the current attributes (reverse gives solid
// cells); the position ends at column right + 1 of row bottom.
void clear_cells(int16_t left, int16_t top, int16_t right, int16_t bottom);
// Draws the rectangle's frame in style 0-3 (frame_styles); the interior
// is not touched.  A one-column frame is all vertical line, a one-row
// frame all horizontal line.  Leaves the position at the last cell drawn.
void draw_frame(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t style);
// count half-width spaces from the current position (none for count <=
// 0); the position ends after them.
void pad_spaces(int16_t count);
// draw_text / draw_ascii_text at the cell of the current position.
void draw_text_here(const char* text);
void draw_ascii_here(const char* text);
// Shows page `page` of text in the box and returns 0, or returns 1 and
// draws nothing when the page starts at or past the end of the text.  A
// page is what fits in the box as the renderer lays it out (wrap_pen);
// english_only draws every byte half width with draw_ascii_text, else
// draw_text (from KS unless johab_input is set).  Clears the box first;
// johab_input, attributes and text_window are as before on return, the
// position ends after the last glyph.  No memory for the working copy:
// fatal_error FATAL_NO_TEXT_COPY.
int16_t show_text_page(int16_t left, int16_t top, int16_t right, int16_t bottom, const char* text, int16_t page,
                       int16_t english_only);
