// The reverse-video title line (row 0) and status line (row 11).
//
// Both are drawn inside a bracket that saves and restores the position,
// johab_input and the attribute mask, so read_key may redraw the status
// line in the middle of any other drawing.
#include "viewer/title_status.h"

#include <cstring>

#include "haninput/automaton.h"
#include "hanscreen/effects.h"
#include "hanscreen/render.h"
#include "hanscreen/text_state.h"
#include "kalmor_version.h"
#include "platform/platform.h"

const char version_string[] = "Ver " KALMOR_VERSION;

namespace {

const int LINE_CELLS = 79;  // columns 0-78; column 79 is left alone
const int STATUS_CLOCK_COLUMN = 71;

// "  F1 : 도움말  ESC : Quit  ^^;"
const char title_text[] = "  F1 : \xb5\xb5\xbf\xf2\xb8\xbb  ESC : Quit  ^^;";
// "[Kalmor] 200LX를 위한 사전   "
const char status_title[] = "[Kalmor] 200LX\xb8\xa6 \xc0\xa7\xc7\xd1 \xbb\xe7\xc0\xfc   ";
const char hangul_mark[] = "   [\xc7\xd1]";   // "   [한]"
const char english_mark[] = "   [\xbf\xb5]";  // "   [영]"

void pad_to(char* line, size_t length) {
    size_t n = std::strlen(line);
    while (n < length) line[n++] = ' ';
    line[n] = '\0';
}

void put_two_digits(char* out, int value) {
    if (value < 0 || value > 99) value = 0;
    out[0] = (char)('0' + value / 10);
    out[1] = (char)('0' + value % 10);
}

// Draws a KS line at column 0 of row in reverse video alone, leaving the
// text state as it was.
void draw_reverse_line(int16_t row, const char* line) {
    save_attributes();
    clear_attributes();
    text_state.attributes |= reverse;
    save_johab_input();
    save_text_pos();
    text_state.johab_input = 0;
    draw_text(0, row, line);
    restore_text_pos();
    restore_johab_input();
    restore_attributes();
}

}  // namespace

void draw_title_line() {
    char line[LINE_CELLS + 1];
    std::strcpy(line, title_text);
    pad_to(line, LINE_CELLS);
    draw_reverse_line(0, line);
}

void draw_status_line() {
    int hours = 0, minutes = 0, seconds = 0;
    plat_time_of_day(&hours, &minutes, &seconds);
    char line[LINE_CELLS + 1];
    std::strcpy(line, status_title);
    std::strcat(line, version_string);
    std::strcat(line, automaton.hangul_mode ? hangul_mark : english_mark);
    pad_to(line, STATUS_CLOCK_COLUMN);
    char* clock = line + STATUS_CLOCK_COLUMN;  // HH:MM:SS on columns 71-78
    put_two_digits(clock, hours);
    clock[2] = ':';
    put_two_digits(clock + 3, minutes);
    clock[5] = ':';
    put_two_digits(clock + 6, seconds);
    clock[8] = '\0';
    draw_reverse_line(11, line);
}
