// The configuration file's text: its keywords, its line rules and what a
// line sets, read from any source of bytes.  The viewer reads its own
// file through it; the preparation tool reads and writes the file beside
// a dictionary through it too, so both agree on every byte.
#pragma once
#include <cstddef>

#include "dict/settings.h"

extern const char* const config_keywords[3];       // the two keywords, then the end mark "END"
extern const char* const config_keywords_utf8[2];  // the same two keywords in UTF-8

// Trims the line in place, then removes every space that stands outside
// double quotes; returns nothing.
void normalize_config_line(char* line);

// Reads configuration text, one byte a call of next_byte(source) (0-255,
// or -1 at the end), into *out: separator and english_only as its lines
// set them, malformed lines skipped, later lines overriding earlier ones.
// Lines end with CR or LF; every other byte 0-13 is dropped; only the
// first 254 bytes of a line are looked at, and only the first 64 KiB of
// the text; a UTF-8 byte order mark at the start is stepped over.
// Changes only *out.
void read_config_text(int (*next_byte)(void* source), void* source, settings_rec* out);

// The same over the n bytes at text.  Changes only *out.
void read_config_bytes(const char* text, size_t n, settings_rec* out);

// The line that sets the separator to c, in KS code and ending CR LF, as
// the viewer reads it: at most CONFIG_SEPARATOR_LINE_SIZE bytes and a NUL
// into line.  Returns its length.
const int CONFIG_SEPARATOR_LINE_SIZE = 24;
int config_separator_line(unsigned char c, char line[CONFIG_SEPARATOR_LINE_SIZE + 1]);
