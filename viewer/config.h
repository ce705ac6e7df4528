// The configuration file: the separator and the English-only display.
#pragma once

extern const char* const config_keywords[3];   // the two keywords, then the end mark "END"
extern const char* const config_keywords_utf8[2];   // the same two keywords in UTF-8

// Reads "a:\kalmor\kalmor.cfg" into settings; a missing file keeps the defaults.
void read_config();
// Trims the line, then removes every space that stands outside double quotes.
void normalize_config_line(char* line);
