// The palmtop's reflective LCD as the frontends show it: dark ink on a
// light grey-green glass, set in a darker bezel where the frontend has
// room around the screen.  0xRRGGBB.
#pragma once
#include <cstdint>

const uint32_t LCD_INK_RGB = 0x232A24;    // a lit pixel
const uint32_t LCD_GLASS_RGB = 0xB3C0A2;  // an unlit pixel
const uint32_t LCD_BEZEL_RGB = 0x2B2F2A;
