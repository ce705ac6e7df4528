// Whether a dictionary text's lines end with LF alone: a text that was
// never prepared, which kalmidx indexes one entry a line while the viewer,
// which ends a line only at CR, runs each entry into the next.
#pragma once
#include <cstddef>

struct line_end_check {
    int lf_seen;  // an LF stood in the bytes looked at
    int cr_seen;  // a CR did
};

// Starts the check of a text; changes only c.
void reset_line_end_check(line_end_check* c);
// Looks at the next n bytes of the text, in file order; changes only c.
// Once a CR has been seen the text has a line end the viewer takes, and
// no more bytes are read.
void check_line_ends(line_end_check* c, const unsigned char* data, size_t n);
// 1 when the bytes looked at held an LF and no CR, else 0.
int lines_end_with_lf_alone(const line_end_check* c);
// When lines_end_with_lf_alone, writes one line on standard error that
// says so and names the command that prepares the text; else nothing.
void report_line_ends(const line_end_check* c);
