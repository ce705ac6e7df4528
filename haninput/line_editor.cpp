// The key reader and the one-line editor of the search word.
#include "haninput/line_editor.h"

#include <cstring>

#include "haninput/automaton.h"
#include "hancodes/codes.h"
#include "platform/key_codes.h"
#include "hanscreen/effects.h"
#include "hanscreen/render.h"
#include "hanscreen/text_state.h"
#include "platform/platform.h"

uint16_t idle_count = 0;
idle_redraw_fn idle_redraw = nullptr;

void set_idle_redraw(idle_redraw_fn fn) { idle_redraw = fn; }

// Empty polls between status-line redraws: the count must pass this
// before a redraw, so redraws come every 201 polls (about a second with
// the platform's wait of a few ms a poll).
static const uint16_t IDLE_REDRAW_AFTER = 200;

// Blocks until a key arrives and returns its key code; calls idle_redraw
// (the status line, in the viewer) while it waits.  On the host, input can end for good (end of a
// script or of standard input, a closed window); read_key then answers
// Esc, so every caller leaves through its normal way out.
uint16_t read_key() {
    while (!plat_key_waiting()) {
        if (plat_input_ended()) return KC_ESC;
        if (idle_count > IDLE_REDRAW_AFTER) {
            idle_count = 0;
            if (idle_redraw) idle_redraw();
        }
        idle_count++;
        // The polls before the next redraw can do nothing but look for a
        // key, so the platform may wait through them in one sleep; the
        // count still takes every one of them.
        const int quiet = IDLE_REDRAW_AFTER + 1 - idle_count;
        idle_count = static_cast<uint16_t>(idle_count + plat_idle_polls(quiet > 0 ? 1 + quiet : 1) - 1);
    }
    int byte = plat_read_key_byte();
    if (byte < 0) return KC_ESC;
    if (byte != 0) return static_cast<uint16_t>(byte);
    int scan = plat_read_key_byte();
    if (scan < 0) return KC_ESC;
    return static_cast<uint16_t>(KC_EXTENDED + scan);
}

static bool is_johab(uint16_t value) { return (value & 0x8000) != 0; }

static bool ends_editing(uint16_t key) {
    return key == KC_ENTER || key == KC_ESC || key == KC_UP || key == KC_LEFT ||
           key == KC_RIGHT || key == KC_DOWN || (key >= KC_F1 && key <= KC_F10);
}

// Removes the last character: a lead byte of 0x80 or above and its trail
// byte, or one byte.  A lead byte with no trail before the NUL counts as
// one character, so the walk never passes the terminator.
static void delete_last_char(char* buffer) {
    int i = 0;
    int last = -1;
    while (buffer[i] != '\0') {
        last = i;
        i += code_bytes(reinterpret_cast<const unsigned char*>(buffer + i));
    }
    if (last >= 0) buffer[last] = '\0';
}

// The whole line: text, blanks to column + max_length + 1, then the
// syllable under composition in reverse video or the cursor of the input
// mode.  The blanks reach one cell past the last text cell because a
// syllable composed on a full line stands on column + max_length and the
// cell after it; without that cell its right half would stay on the
// screen once the syllable is gone.
static void draw_line(const char* buffer, int len, int16_t column, int16_t row, int16_t max_length,
                      uint16_t pending) {
    text_state.johab_input = 1;
    draw_text(column, row, buffer);
    for (int c = column + len; c <= column + max_length + 1; c++)
        draw_text(static_cast<int16_t>(c), row, " ");
    int16_t at = static_cast<int16_t>(column + len);
    if (is_johab(pending)) {
        char syllable[3] = {static_cast<char>(pending >> 8), static_cast<char>(pending & 0xFF), '\0'};
        save_attributes();
        text_state.attributes |= reverse;
        text_state.johab_input = 1;
        draw_text(at, row, syllable);
        restore_attributes();
    } else {
        draw_text(at, row, automaton.hangul_mode ? "|" : "_");
    }
}

// Edits buffer (NUL-terminated, room for max_length + 1 bytes) at
// (column, row) until a key the caller acts on; returns that key.  The
// text never grows past max_length bytes; what does not fit is dropped.
// Leaves johab_input at 1 and the attribute mask as it was.
uint16_t edit_line(char* buffer, int16_t column, int16_t row, int16_t max_length) {
    idle_count = 0;
    reset_automaton();
    uint16_t pending = 0;
    uint16_t drawn_mode = automaton.hangul_mode;
    for (;;) {
        int len = static_cast<int>(std::strlen(buffer));
        draw_line(buffer, len, column, row, max_length, pending);
        // The mode mark of the status line follows F2 at once, together
        // with the cursor, instead of at the next idle redraw; idle_count
        // is left alone, so the clock's rhythm stays as it was.
        if (automaton.hangul_mode != drawn_mode) {
            drawn_mode = automaton.hangul_mode;
            if (idle_redraw) idle_redraw();
        }

        uint16_t key;
        if (pending != 0 && !is_johab(pending)) {
            key = pending;  // passed on by the automaton after its commit
            pending = 0;
        } else {
            key = read_key();
            int shift = plat_shift_flags() & 3;
            uint32_t step = hangul_automaton(key, shift);
            key = static_cast<uint16_t>(step & 0xFFFF);
            pending = static_cast<uint16_t>(step >> 16);
        }

        if (key >= 32 && key <= 122) {
            if (len < max_length) {
                buffer[len] = static_cast<char>(key);
                buffer[len + 1] = '\0';
            }
        } else if (is_johab(key)) {
            if (len < max_length - 1) {
                buffer[len] = static_cast<char>(key >> 8);
                buffer[len + 1] = static_cast<char>(key & 0xFF);
                buffer[len + 2] = '\0';
            } else if (pending == KC_BACKSPACE) {
                // Backspace flushed a syllable that has no room: dropping
                // it is the deletion the key asked for.  Deleting again
                // would take a stored character the user did not touch.
                pending = 0;
            }
        } else if (key == KC_BACKSPACE) {
            delete_last_char(buffer);
        } else if (ends_editing(key)) {
            return key;
        }
        // anything else: ignored
    }
}
