// The per-cell record of the codes drawn.
#include "hanscreen/drawn_codes.h"

#include <cstring>

#include "platform/platform.h"

drawn_code drawn_codes[DRAWN_ROWS][DRAWN_COLUMNS];

// A frontend shows a cell by its pixels and its drawn code, so a change of
// either moves the video version (plat_video_written).
void reset_drawn_codes() {
    std::memset(drawn_codes, 0, sizeof drawn_codes);
    plat_video_written();
}

namespace {

void note_cell(int column, int row, uint16_t code, uint8_t part) {
    if (column < 0 || column >= DRAWN_COLUMNS || row < 0 || row >= DRAWN_ROWS) return;
    drawn_code& cell = drawn_codes[row][column];
    if (cell.code == code && cell.part == part) return;
    cell = {code, part};
    plat_video_written();
}

}  // namespace

// Glyphs stand on byte columns and 16-line rows, as put_glyph places them
// for every cell position the renderers use.
void note_drawn_code(int16_t x, int16_t y, uint16_t code, int16_t width) {
    if (x < 0 || y < 0 || y % 16 != 0) return;
    const int column = x / 8, row = y / 16;
    if (width == 1) {
        note_cell(column, row, code, DRAWN_HALF);
        return;
    }
    note_cell(column, row, code, DRAWN_LEFT);
    note_cell(column + 1, row, code, DRAWN_RIGHT);
}
