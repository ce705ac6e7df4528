// Test helpers: the screen read back as text.
#pragma once

#include <string>
#include <vector>

#include "tests/support/bytes.h"  // ks()

// Row `row` of a 16 KiB video memory image as UTF-8, through the screen
// reader; trailing spaces are kept unless trimmed.
std::string screen_row(const unsigned char* video, int row);
std::string screen_row_trimmed(const unsigned char* video, int row);
// Columns from..to (inclusive) of the row as UTF-8; a full-width character
// counts for the two columns it takes.
std::string screen_cells(const unsigned char* video, int row, int from, int to);
// Whether every cell from..to of the row is in reverse video.
bool cells_reversed(const unsigned char* video, int row, int from, int to);
// Whether no cell from..to of the row is in reverse video.
bool cells_plain(const unsigned char* video, int row, int from, int to);

std::string spaces(int n);
std::string repeat(const std::string& s, int n);
