// Pop-up windows, frames, runs of cells and the paged text box.
//
// Rectangles are cells, all four sides inclusive; the caller keeps them
// on the screen and inside the columns of the current text window (the
// cells are drawn through the renderers, which wrap at that window).
#include "hanscreen/windows.h"

#include <cstring>

#include "hancodes/codes.h"
#include "hanscreen/drawn_codes.h"
#include "hanscreen/render.h"
#include "hanscreen/text_state.h"
#include "hanscreen/video.h"
#include "platform/platform.h"
#include "hanscreen/fatal_error.h"

// CP437 box-drawing glyphs of engfont, one style a row.
const uint8_t frame_styles[4][6] = {
    // top-left horizontal top-right vertical bottom-left bottom-right
    {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9},  // 0 single
    {0xD6, 0xC4, 0xB7, 0xBA, 0xD3, 0xBD},  // 1 double vertical, single horizontal (the viewer's)
    {0xD5, 0xCD, 0xB8, 0xB3, 0xD4, 0xBE},  // 2 single vertical, double horizontal
    {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC},  // 3 double
};

namespace {

enum { top_left,
       horizontal,
       top_right,
       vertical,
       bottom_left,
       bottom_right };

// The drawn codes of the cells, in the order of save_cells; cells off the
// screen save as DRAWN_NONE and are not restored.
bool on_screen(int c, int r) { return c >= 0 && c < DRAWN_COLUMNS && r >= 0 && r < DRAWN_ROWS; }

void save_drawn_codes(int16_t left, int16_t top, int16_t right, int16_t bottom, drawn_code* out) {
    for (int c = left; c <= right; ++c)
        for (int r = top; r <= bottom; ++r, ++out) *out = on_screen(c, r) ? drawn_codes[r][c] : drawn_code{0, DRAWN_NONE};
}

void restore_drawn_codes(int16_t left, int16_t top, int16_t right, int16_t bottom, const drawn_code* in) {
    for (int c = left; c <= right; ++c)
        for (int r = top; r <= bottom; ++r, ++in)
            if (on_screen(c, r) && (drawn_codes[r][c].code != in->code || drawn_codes[r][c].part != in->part)) {
                drawn_codes[r][c] = *in;
                plat_video_written();  // the frontends show cells by their codes too
            }
}

long cell_count(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    const long columns = (long)right - left + 1, rows = (long)bottom - top + 1;
    return (columns > 0 && rows > 0) ? columns * rows : 0;
}

}  // namespace

// Saves the covered cells, clears them and frames them.  The caller owns
// the record until close_window.  No memory: fatal exit 90 (record) or
// 91 (saved cells).
popup_window* open_window(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t style) {
    popup_window* window = (popup_window*)plat_alloc(sizeof(popup_window));
    if (!window) fatal_error(FATAL_NO_WINDOW, "");
    window->style = style;
    window->left = left;
    window->top = top;
    window->right = right;
    window->bottom = bottom;
    const long cells = cell_count(left, top, right, bottom);
    const size_t pixel_bytes = (size_t)(cells > 0 ? cells : 1) * 16;
    window->saved_cells = (unsigned char*)plat_alloc(pixel_bytes + (size_t)(cells > 0 ? cells : 1) * sizeof(drawn_code));
    if (!window->saved_cells) {
        plat_free(window);  // no partial window is left behind
        fatal_error(FATAL_NO_WINDOW_CELLS, "");
    }
    // 16 is a multiple of drawn_code's alignment, so the codes after the
    // pixels are aligned.
    window->saved_codes = reinterpret_cast<drawn_code*>(window->saved_cells + pixel_bytes);
    save_cells(left, top, right, bottom, window->saved_cells);
    save_drawn_codes(left, top, right, bottom, window->saved_codes);
    clear_cells(left, top, right, bottom);
    draw_frame(left, top, right, bottom, style);
    return window;
}

// Puts back the pixels saved by open_window and releases the record; the
// text state is not touched.
void close_window(popup_window* window) {
    restore_cells(window->left, window->top, window->right, window->bottom, window->saved_cells);
    restore_drawn_codes(window->left, window->top, window->right, window->bottom, window->saved_codes);
    plat_free(window->saved_cells);
    plat_free(window);
}

// 16 bytes a cell, column by column, top to bottom within a column.
void save_cells(int16_t left, int16_t top, int16_t right, int16_t bottom, unsigned char* buffer) {
    for (int c = left; c <= right; ++c)
        for (int r = top; r <= bottom; ++r, buffer += 16) get_glyph((int16_t)(8 * c), (int16_t)(16 * r), buffer, 1);
}

void restore_cells(int16_t left, int16_t top, int16_t right, int16_t bottom, const unsigned char* buffer) {
    for (int c = left; c <= right; ++c)
        for (int r = top; r <= bottom; ++r, buffer += 16) put_glyph((int16_t)(8 * c), (int16_t)(16 * r), buffer, 1);
}

// A space in every cell, with the current attributes (reverse gives solid
// cells).  The position ends at column right + 1 of row bottom.
void clear_cells(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    for (int c = left; c <= right; ++c)
        for (int r = top; r <= bottom; ++r) draw_ascii_text((int16_t)c, (int16_t)r, " ");
}

// The frame of the rectangle in style 0-3; the interior is not touched.
// A one-column frame is all vertical line, a one-row frame all horizontal
// line, a single cell the vertical line.
void draw_frame(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t style) {
    uint8_t g[6];
    std::memcpy(g, frame_styles[style], 6);
    if (left == right) std::memset(g, g[vertical], 6);
    if (top == bottom) std::memset(g, g[horizontal], 6);
    put_cell_char(left, top, g[top_left]);
    put_cell_char(right, top, g[top_right]);
    put_cell_char(left, bottom, g[bottom_left]);
    put_cell_char(right, bottom, g[bottom_right]);
    for (int c = left + 1; c < right; ++c) {
        put_cell_char((int16_t)c, top, g[horizontal]);
        put_cell_char((int16_t)c, bottom, g[horizontal]);
    }
    for (int r = top + 1; r < bottom; ++r) {
        put_cell_char(left, (int16_t)r, g[vertical]);
        put_cell_char(right, (int16_t)r, g[vertical]);
    }
}

// count half-width spaces from the current position; none for count <= 0.
void pad_spaces(int16_t count) {
    for (int i = 0; i < count; ++i) draw_text_here(" ");
}

void draw_text_here(const char* text) {
    draw_text((int16_t)(text_state.pos_x / 8), (int16_t)(text_state.pos_y / 16), text);
}

void draw_ascii_here(const char* text) {
    draw_ascii_text((int16_t)(text_state.pos_x / 8), (int16_t)(text_state.pos_y / 16), text);
}

namespace {

// How many bytes from the start of text the renderer lays out inside the
// box, walking the glyphs as draw_text does (draw_ascii_text when
// half_only): the same start cell, the same unsigned wrap tests at the
// box's columns.  The walk stops at the first glyph that would land below
// the box's last row or, for a full-width code in a box one column wide,
// past its right column.  A lead byte that ends the text counts as one
// byte (the renderer pairs it with the NUL).
size_t bytes_that_fit(const unsigned char* text, int16_t left, int16_t top, int16_t right, int16_t bottom,
                      bool half_only) {
    const int right_edge = 8 * (right + 1), bottom_y = 16 * bottom;
    int16_t x = (int16_t)(8 * left), y = (int16_t)(16 * top);
    size_t n = 0;
    while (text[n]) {
        const bool wide = !half_only && is_wide_lead(text[n]);
        wrap_pen(&x, &y, left, right, wide);
        const int width = wide ? 16 : 8;
        if (y > bottom_y || x + width > right_edge) break;
        n += wide ? code_bytes(text + n) : 1;
        x = (int16_t)(x + width);
    }
    return n;
}

}  // namespace

// Shows page `page` of text in the box and returns 0, or returns 1 and
// draws nothing when the page starts at or past the end of the text.
//
// Pages are cut by layout: a page is exactly what fits in the box as the
// renderer lays it out, and page p starts at the first byte that page
// p - 1 did not show, so no byte is lost between pages and nothing is
// drawn outside the box.  Where no code is pushed to the next row (all
// ASCII, or english_only) every page is N = cells-of-the-box bytes.
// The one exception: a code that cannot fit even in an empty box (a
// full-width code in a box one column wide, or any code in a box with
// no rows) makes a page of its own that shows nothing, so paging still
// reaches the end.
//
// Draws with draw_ascii_text when english_only is set, else with
// draw_text on a copy converted from KS to Johab unless johab_input is
// set.  johab_input, attributes and text_window are as before on return;
// the position ends after the last glyph drawn.  No memory for the
// working copy: fatal exit 998.
int16_t show_text_page(int16_t left, int16_t top, int16_t right, int16_t bottom, const char* text, int16_t page,
                       int16_t english_only) {
    const bool half_only = english_only != 0;
    const size_t length = std::strlen(text);
    char* work = (char*)plat_alloc(length + 1);
    if (!work) fatal_error(FATAL_NO_TEXT_COPY, "");
    std::memcpy(work, text, length + 1);
    // The layout is walked over the bytes the renderer will draw.
    if (!half_only && text_state.johab_input == 0) string_ks_to_johab(work);
    const unsigned char* bytes = (const unsigned char*)work;

    size_t start = 0, count = 0;
    bool drawable = false;
    for (int p = 0;; ++p) {
        if (start >= length) {
            plat_free(work);
            return 1;
        }
        count = bytes_that_fit(bytes + start, left, top, right, bottom, half_only);
        drawable = count > 0;
        if (!drawable) count = half_only ? 1 : code_bytes(bytes + start);
        if (p == page) break;
        start += count;
    }
    work[start + count] = 0;

    save_window();
    clear_cells(left, top, right, bottom);
    set_window(left, top, right, bottom);
    if (drawable) {
        if (half_only) {
            draw_ascii_text(left, top, work + start);
        } else {
            const uint16_t johab_input = text_state.johab_input;
            text_state.johab_input = 1;  // the copy is Johab already
            draw_text(left, top, work + start);
            text_state.johab_input = johab_input;
        }
    }
    restore_window();
    plat_free(work);
    return 0;
}
