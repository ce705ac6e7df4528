// Video mode switching and the two glyph transfers between a bitmap and
// video memory.
//
// Video memory is the 16,384-byte buffer of mode 6 in the bank layout of
// video_line_offset (platform/platform.h).  A glyph is placed on a byte
// column (the low three bits of x are ignored) and covers 8 scan-line
// pairs.
//
// Every byte is clipped on its own: a byte whose scan line lies outside
// 0-199 or whose byte column lies outside 0-79 is not written, and reads
// as 0.  Text that wraps below row 11, or a glyph at the right edge,
// therefore loses the parts that fall off the screen and never touches
// memory outside the buffer (not even the undisplayed bytes 8000-8191
// of a bank).
#include "hanscreen/video.h"

#include "hanscreen/drawn_codes.h"
#include "platform/platform.h"

namespace {

// Offset of the byte at scan line `scan_line` and byte column `column`,
// or -1 when that byte is off the screen.
int video_offset(int scan_line, int column) {
    if (scan_line < 0 || scan_line >= VIDEO_SCAN_LINES) return -1;
    if (column < 0 || column >= VIDEO_LINE_BYTES) return -1;
    return video_line_offset(scan_line) + column;
}

// Calls visit(offset, glyph_index) for every byte of a glyph in the
// order put_glyph stores them; offset is -1 for a clipped byte.
template <typename Visit>
void walk_glyph(int x, int y, int width, Visit visit) {
    const int column = x / 8;  // truncates toward zero, like the hardware address
    const int first_line = y / 2;
    for (int i = 0; i < 8; ++i) {
        const int even = 2 * (first_line + i);  // the pair's scan line in the first bank
        if (width == 1) {
            visit(video_offset(even, column), 2 * i);
            visit(video_offset(even + 1, column), 2 * i + 1);
        } else {
            visit(video_offset(even, column), 4 * i);
            visit(video_offset(even, column + 1), 4 * i + 1);
            visit(video_offset(even + 1, column), 4 * i + 2);
            visit(video_offset(even + 1, column + 1), 4 * i + 3);
        }
    }
}

}  // namespace

// Mode 6 starts cleared, so nothing drawn is known any more.
void set_graphics_mode() {
    plat_set_video_mode(6);
    reset_drawn_codes();
}
void set_text_mode() { plat_set_video_mode(3); }

// Stores (does not merge) the 16 (width 1) or 32 (any other width) bytes
// of the glyph with its top-left corner at (x, y).  Always returns 0.
// Tells the platform when a byte changed, so that redrawing what is
// already there costs the frontends nothing.
int put_glyph(int16_t x, int16_t y, const unsigned char* glyph, int16_t width) {
    unsigned char* video = plat_video_memory();
    bool changed = false;
    walk_glyph(x, y, width, [&](int offset, int k) {
        if (offset >= 0 && video[offset] != glyph[k]) {
            video[offset] = glyph[k];
            changed = true;
        }
    });
    if (changed) plat_video_written();
    return 0;
}

// Fills the 16 or 32 bytes at buffer from the same addresses put_glyph
// writes, clipped bytes as 0.  Always returns 0.
int get_glyph(int16_t x, int16_t y, unsigned char* buffer, int16_t width) {
    const unsigned char* video = plat_video_memory();
    walk_glyph(x, y, width, [&](int offset, int k) {
        buffer[k] = offset >= 0 ? video[offset] : 0;
    });
    return 0;
}
