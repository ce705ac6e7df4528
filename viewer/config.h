// The configuration file: the separator and the English-only display.
#pragma once

extern const char* const config_keywords[3];       // the two keywords, then the end mark "END"
extern const char* const config_keywords_utf8[2];  // the same two keywords in UTF-8

// Reads VIEWER_CONFIG_PATH into settings: separator and english_only as
// its lines set them, malformed lines skipped; a missing file keeps the
// defaults; only its first 64 KiB are read.  Returns nothing; changes only
// settings (the file is closed).
void read_config();
// Trims the line in place, then removes every space that stands outside
// double quotes; returns nothing.
void normalize_config_line(char* line);
