/*
 * Reads rows of video memory through the screen reader, as whole rows of text or as 80 cells that
 * the column helpers pick from. Those helpers index the cells unchecked, so from and to must lie
 * within 0 to 79.
 */
#include "tests/support/screen_text.h"

#include "hanscreen/screen_reader.h"

std::string screen_row(const unsigned char* video, int row) {
    char buf[80 * 4 + 1];
    size_t n = screen_row_utf8(video, row, buf, sizeof buf);
    return std::string(buf, n);
}

std::string screen_row_trimmed(const unsigned char* video, int row) {
    std::string s = screen_row(video, row);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string screen_cells(const unsigned char* video, int row, int from, int to) {
    screen_cell cells[80];
    read_screen_row(video, row, cells);
    std::string s;
    // A cell of width 0 adds nothing, so the result can have fewer characters than columns.
    for (int c = from; c <= to; c++)
        if (cells[c].width != 0) append_utf8(s, cells[c].ch);
    return s;
}

bool cells_reversed(const unsigned char* video, int row, int from, int to) {
    screen_cell cells[80];
    read_screen_row(video, row, cells);
    for (int c = from; c <= to; c++)
        if (!cells[c].reversed) return false;
    return true;
}

// Not the opposite of cells_reversed: a range with both kinds of cell fails both, and an empty
// range passes both.
bool cells_plain(const unsigned char* video, int row, int from, int to) {
    screen_cell cells[80];
    read_screen_row(video, row, cells);
    for (int c = from; c <= to; c++)
        if (cells[c].reversed) return false;
    return true;
}

// Without the guard a negative n would turn into a huge length.
std::string spaces(int n) { return std::string(n > 0 ? n : 0, ' '); }

std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; i++) r += s;
    return r;
}
