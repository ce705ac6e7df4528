// Shared set-up of the graphics text screen tests: a fresh headless
// screen in graphics mode, an independent model of video memory to
// compare with, and helpers for Johab strings and glyphs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "dict/settings.h"
#include "hanscreen/effects.h"
#include "hanscreen/fonts.h"
#include "hanscreen/render.h"
#include "hanscreen/text_state.h"
#include "hanscreen/video.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless_install();
        reset_text_state();
        reset_settings();
        set_graphics_mode();
        init_text_state();
        clear_attributes();
    }
    void TearDown() override { EXPECT_TRUE(plat_video_guard_intact()); }

    static unsigned char* video() { return plat_video_memory(); }
    static std::vector<unsigned char> snapshot() {
        return std::vector<unsigned char>(video(), video() + VIDEO_MEMORY_SIZE);
    }
    static void fill_video(unsigned seed) {
        for (int i = 0; i < VIDEO_MEMORY_SIZE; ++i) {
            seed = seed * 1103515245u + 12345u;
            video()[i] = (unsigned char)(seed >> 16);
        }
    }
};

// Video memory built from the pixel definition of the screen, not from
// put_glyph: pixel (x, y) is bit 7 - x % 8 of byte
// (y odd ? 0x2000 : 0) + (y / 2) * 80 + x / 8.  Bytes off the screen are
// dropped.  Used with byte-aligned x and even y.
struct video_model {
    std::vector<unsigned char> mem;
    video_model() : mem(VIDEO_MEMORY_SIZE, 0) {}
    explicit video_model(const std::vector<unsigned char>& from) : mem(from) {}

    static int offset(int line, int column) { return (line & 1 ? 0x2000 : 0) + (line / 2) * 80 + column; }
    void place(int x, int y, const unsigned char* glyph, int width) {
        const int per_row = width == 1 ? 1 : 2;
        for (int r = 0; r < 16; ++r)
            for (int j = 0; j < per_row; ++j) {
                const int line = y + r, column = x / 8 + j;
                if (line < 0 || line >= 200 || column < 0 || column >= 80) continue;
                mem[offset(line, column)] = glyph[r * per_row + j];
            }
    }
    void place_cell(int column, int row, const unsigned char* glyph, int width) {
        place(8 * column, 16 * row, glyph, width);
    }
};

// Compares the whole buffer and names the first byte that differs.
inline ::testing::AssertionResult video_is(const std::vector<unsigned char>& want) {
    const unsigned char* v = plat_video_memory();
    for (int i = 0; i < VIDEO_MEMORY_SIZE; ++i)
        if (v[i] != want[i])
            return ::testing::AssertionFailure()
                   << "video byte " << i << " (bank " << (i >= 0x2000) << ", line " << 2 * ((i % 0x2000) / 80) + (i >= 0x2000)
                   << ", byte column " << (i % 0x2000) % 80 << ") is " << (int)v[i] << ", want " << (int)want[i];
    return ::testing::AssertionSuccess();
}

// Two bytes a code, high byte first.
inline std::string johab(std::initializer_list<uint16_t> codes) {
    std::string s;
    for (uint16_t c : codes) {
        s += (char)(c >> 8);
        s += (char)(c & 0xFF);
    }
    return s;
}

inline const unsigned char* eng(unsigned char c) { return engfont + 16 * c; }

struct glyph32 {
    unsigned char b[32];
};
inline glyph32 wide_of(uint16_t code, bool reversed = false) {
    glyph32 g;
    build_wide_glyph((uint8_t)(code >> 8), (uint8_t)code, g.b);
    if (reversed) reverse_glyph(g.b, 32);
    return g;
}
struct glyph16 {
    unsigned char b[16];
};
inline glyph16 half_of(unsigned char c, bool reversed = false) {
    glyph16 g;
    std::memcpy(g.b, eng(c), 16);
    if (reversed) reverse_glyph(g.b, 16);
    return g;
}

inline bool font_is_blank(const unsigned char* font, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (font[i]) return false;
    return true;
}
