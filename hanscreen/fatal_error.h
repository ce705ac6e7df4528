// The viewer's one failure exit, and the codes it ends with.
//
// It sits with the screen because the screen is what it must undo (back
// to text mode before the message) and the screen's own allocations are
// among its callers; everything above calls it from here.
#pragma once
#include <cstdint>

// Each code names the one thing that could not be had.  The viewer's own
// codes (its dictionary files, its history) are listed here beside the
// screen's: a code is what the user reads off the screen, so the codes
// are one numbering, and one list is what keeps two callers from sharing
// a number.  The list lives with fatal_error, in the lowest layer that
// calls it, since a layer can name only what lies below it.
enum fatal_code : int16_t {
    FATAL_NO_TEXT_FILE = 1,      // the dictionary text file does not open
    FATAL_NO_INDEX_FILE = 3,     // the index file does not open (its path is the text)
    FATAL_NO_WINDOW = 90,        // no memory for a pop-up window's record
    FATAL_NO_WINDOW_CELLS = 91,  // no memory for the pixels a pop-up window covers
    FATAL_NO_HISTORY_SLOT = 98,  // no memory for a search-history slot
    FATAL_NO_ASCII_COPY = 997,   // no memory for draw_ascii_text's working copy
    FATAL_NO_TEXT_COPY = 998,    // no memory for draw_text's or show_text_page's copy
};

// Switches the display back to text mode, prints
// "\n\n Error <code> ( <text> )\n\n" (a null text prints as empty) and
// ends the program with status 1.  Never returns; nothing is released.
[[noreturn]] void fatal_error(int16_t code, const char* text);
