// The video memory as the LCD's pixels.
#include "frontends/lcd_picture.h"

#include <cstring>

// Offsets count from the top of the whole picture, not from `first`: with first = 3, writing
// starts at pixel 3 * 640 = 1920.
void unpack_scan_lines(const unsigned char* video, int first, int last, uint32_t ink, uint32_t glass,
                       uint32_t* pixels) {
    for (int y = first; y <= last; y++) {
        const unsigned char* line = video + video_line_offset(y);
        uint32_t* out = pixels + y * LCD_WIDTH;
        for (int b = 0; b < VIDEO_LINE_BYTES; b++) {
            unsigned v = line[b];
            // The high bit is the leftmost pixel, so 0x80 lights the first of the eight.
            for (int bit = 0; bit < 8; bit++)
                *out++ = (v & (0x80u >> bit)) ? ink : glass;
        }
    }
}

// Filling bytes rather than shifting keeps the memory order on any host: 0x232A24 reads back as
// 0xFF242A23 on a little-endian one.
uint32_t rgba_pixel(uint32_t rgb) {
    const unsigned char bytes[4] = {(unsigned char)(rgb >> 16), (unsigned char)(rgb >> 8), (unsigned char)rgb, 0xFF};
    uint32_t pixel;
    std::memcpy(&pixel, bytes, sizeof pixel);
    return pixel;
}
