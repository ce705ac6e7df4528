// The palmtop's reflective LCD as the frontends show it: dark ink on a
// light grey-green glass, set in a darker bezel where the frontend has
// room around the screen; and the video memory unpacked into pixels of
// those colours.
#pragma once
#include <cstdint>

#include "platform/platform.h"

const uint32_t LCD_INK_RGB = 0x232A24;    // a lit pixel, 0xRRGGBB
const uint32_t LCD_GLASS_RGB = 0xB3C0A2;  // an unlit pixel
const uint32_t LCD_BEZEL_RGB = 0x2B2F2A;

// The picture of the screen: one pixel for each bit of video memory.
const int LCD_WIDTH = VIDEO_LINE_BYTES * 8;  // 640
const int LCD_HEIGHT = VIDEO_SCAN_LINES;     // 200

// Fills the lines first..last (0..LCD_HEIGHT-1) of pixels, LCD_WIDTH
// pixels a line from the top, from the same scan lines of video (the
// layout of plat_video_memory): ink where a bit is lit, glass where it is
// not.  The other lines of pixels stay as they were.
void unpack_scan_lines(const unsigned char* video, int first, int last, uint32_t ink, uint32_t glass,
                       uint32_t* pixels);
// Returns the pixel value whose bytes in memory are the red, green and
// blue of rgb (0xRRGGBB) and then 255: a canvas's RGBA on any host.
uint32_t rgba_pixel(uint32_t rgb);
