// Whether a dictionary text's lines end with LF alone: a text that was
// never prepared, which kalmidx indexes one entry a line while the viewer,
// which ends a line only at CR, runs each entry into the next.
#pragma once
#include <cstddef>

// The text is judged by its first this many bytes: thousands of lines of
// any word list, enough to tell how its lines end, and so few that looking
// costs nothing beside the pass (an LF-only text holds no CR to stop at,
// and looking through all of it would slow the pass by a quarter).
const size_t LINE_END_SAMPLE_BYTES = 1024 * 1024;

struct line_end_check {
    size_t looked_at;  // bytes of the text looked at, at most LINE_END_SAMPLE_BYTES
    int lf_seen;       // an LF stood in them
    int cr_seen;       // a CR did
};

// Starts the check of a text; changes only c.
void reset_line_end_check(line_end_check* c);
// Takes the next n bytes of the text, in file order; changes only c.
// Nothing more is read once a CR has been seen or the sample is complete.
void check_line_ends(line_end_check* c, const unsigned char* data, size_t n);
// 1 when the bytes looked at held an LF and no CR, else 0.
int lines_end_with_lf_alone(const line_end_check* c);
// When lines_end_with_lf_alone, writes one line on standard error that
// says so and names the command that prepares the text; else nothing.
void report_line_ends(const line_end_check* c);
