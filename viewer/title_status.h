// The reverse-video title line (row 0) and status line (row 11).
#pragma once

extern const char version_string[];  // "Ver " and KALMOR_VERSION

// Draw row 0 (the title) or row 11 (the status line with the version, the
// input mode and the clock) in reverse video, columns 0-78.  The
// position, johab_input and attributes are as before on return, so
// read_key may redraw the status line in the middle of other drawing.
void draw_title_line();
void draw_status_line();
