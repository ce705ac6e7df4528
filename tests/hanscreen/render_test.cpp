// The string renderers: glyph choice, Hangul set rules, symbols, hanja,
// wrapping, reverse video and the text they leave alone.
#include "screen_test_support.h"

#include "hancodes/codes.h"
#include "platform/test_hooks.h"

namespace {

using RenderTest = ScreenTest;

// Places of the johapfont blocks, from the font's layout table.
const unsigned char* initial_glyph(int set, int slot) { return johapfont + 640 * set + 32 * slot; }
const unsigned char* medial_glyph(int set, int slot) { return johapfont + 5120 + 704 * set + 32 * slot; }
const unsigned char* final_glyph(int set, int slot) { return johapfont + 7936 + 896 * set + 32 * slot; }

struct syllable_case {
    const char* name;
    uint16_t code;
    int I, M, F;                             // slots
    int initial_set, medial_set, final_set;  // -1: that jamo is absent
};

const syllable_case syllable_cases[] = {
    {"가", 0x8861, 1, 1, 0, 0, 0, -1},
    {"각", 0x8862, 1, 1, 1, 5, 2, 0},
    {"한", 0xD065, 19, 1, 4, 5, 3, 0},
    {"글", 0x8B69, 1, 19, 8, 6, 2, 3},
    {"의", 0xB781, 12, 20, 0, 3, 1, -1},
    {"고", 0x89A1, 1, 9, 0, 1, 0, -1},
    {"구", 0x8A81, 1, 14, 0, 2, 0, -1},
    {"과", 0x89C1, 1, 10, 0, 3, 0, -1},
    {"궈", 0x8AA1, 1, 15, 0, 4, 0, -1},
    {"귀", 0x8AE1, 1, 17, 0, 4, 0, -1},
    {"곽", 0x89C2, 1, 10, 1, 7, 2, 0},
    {"걱", 0x88E2, 1, 5, 1, 5, 2, 1},
    {"객", 0x8882, 1, 2, 1, 5, 2, 2},
    {"원", 0xB6A5, 12, 15, 4, 7, 3, 1},
    {"왠", 0xB5E5, 12, 11, 4, 7, 3, 2},
    {"ㄱ alone", 0x8841, 1, 0, 0, 0, -1, -1},
    {"ㅎ alone", 0xD041, 19, 0, 0, 0, -1, -1},
    {"ㅏ alone", 0x8461, 0, 1, 0, -1, 1, -1},
    {"ㅏ with final ㄱ, no initial", 0x8462, 0, 1, 1, -1, 3, 0},
    // Malformed: a final without a vowel is drawn with the shapes of a
    // syllable with ㅏ (initial set 5, final set 0).
    {"ㄱ + final ㄱ, no vowel", 0x8842, 1, 0, 1, 5, -1, 0},
    {"no jamo at all", 0x8441, 0, 0, 0, -1, -1, -1},
    {"unassigned initial code 22", 0xD861, 0, 1, 0, -1, 1, -1},
};

// What draw_text puts in the cell pair is the OR of the jamo glyphs of the
// chosen sets, taken straight from johapfont.
TEST_F(RenderTest, SyllablesComposeFromTheSetsTheirJamoChoose) {
    text_state.johab_input = 1;
    for (const syllable_case& c : syllable_cases) {
        unsigned char want[32] = {};
        if (c.initial_set >= 0) merge_glyph(initial_glyph(c.initial_set, c.I), want, 32);
        if (c.medial_set >= 0) merge_glyph(medial_glyph(c.medial_set, c.M), want, 32);
        if (c.final_set >= 0) merge_glyph(final_glyph(c.final_set, c.F), want, 32);

        set_graphics_mode();
        draw_text(10, 2, johab({c.code}).c_str());
        unsigned char got[32];
        get_glyph(80, 32, got, 2);
        EXPECT_EQ(0, std::memcmp(got, want, 32)) << c.name;
        EXPECT_EQ(text_state.pos_x, 96) << c.name;

        unsigned char built[32];
        EXPECT_EQ(build_wide_glyph((uint8_t)(c.code >> 8), (uint8_t)c.code, built), 0) << c.name;
        EXPECT_EQ(0, std::memcmp(built, want, 32)) << c.name;
        // Bit 15 of the code is not examined.
        build_wide_glyph((uint8_t)((c.code >> 8) & 0x7F), (uint8_t)c.code, built);
        EXPECT_EQ(0, std::memcmp(built, want, 32)) << c.name;
    }
}

TEST(JamoIndexTest, TablesMapJohabCodesToSlots) {
    const int initial_slot[32] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    const int medial_slot[32] = {0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 6, 7, 8, 9, 10, 11,
                                 0, 0, 12, 13, 14, 15, 16, 17, 0, 0, 18, 19, 20, 21, 0, 0};
    const int final_slot[32] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                15, 16, 0, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 0, 0};
    for (int code = 0; code < 32; ++code) {
        EXPECT_EQ(initial_index[code], initial_slot[code]) << code;
        EXPECT_EQ(medial_index[code], medial_slot[code]) << code;
        EXPECT_EQ(final_index[code], final_slot[code]) << code;
    }
}

TEST(SymbolBlockTest, BlocksTileTheSymbolFont) {
    const uint8_t leads[7] = {0xD4, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE};
    long offset = 0;
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(symbol_blocks[i].lead, leads[i]);
        EXPECT_EQ(symbol_blocks[i].offset, offset) << i;
        offset += 32L * symbol_blocks[i].glyphs;
    }
    EXPECT_EQ(offset, (long)sizeof symbol_font);
    for (int b = 0; b < 256; ++b) {
        bool lead = false;
        for (uint8_t l : leads) lead |= l == b;
        EXPECT_EQ(is_symbol_lead((uint8_t)b), lead ? 1 : 0) << b;
    }
}

TEST(HanjaCodeTest, LeadAndTrailRanges) {
    struct hanja_case {
        uint8_t lead, trail;
        int hanja;
    };
    const hanja_case cases[] = {
        {0xE0, 0x31, 1},
        {0xE0, 0x91, 1},
        {0xF9, 0xFE, 1},
        {0xE5, 0x7E, 1},
        {0xDF, 0x31, 0},
        {0xFA, 0x31, 0},
        {0xE0, 0x30, 0},
        {0xE0, 0x7F, 0},
        {0xE0, 0x90, 0},
        {0xE0, 0xFF, 0},
        {0xE0, 0x00, 0},
    };
    for (const hanja_case& c : cases) EXPECT_EQ(is_hanja_code(c.lead, c.trail), c.hanja) << (int)c.lead << " " << (int)c.trail;
}

// Symbols come from their block's slot and are never reversed; a code
// with no glyph in its block draws blank; hanja draw blank, reverse or not.
TEST_F(RenderTest, SymbolsAndHanjaAreDrawnAsTheyAreWhateverTheAttributes) {
    struct wide_case {
        uint16_t code;
        long font_offset;  // -1: blank
        int kind;          // build_wide_glyph result
    };
    const wide_case cases[] = {
        {0xD932, 4000, 1},             // slot 0 of 0xD9: the ideographic comma
        {0xDAA1, 9280 + 32 * 94, 1},   // slot 94 of 0xDA: compatibility jamo ㄱ
        {0xD97E, 4000 + 32 * 76, 1},   // last code before the trail gap
        {0xD991, 4000 + 32 * 77, 1},   // first code after it
        {0xD9E6, 4000 + 32 * 162, 1},  // KS 0xA2E6, the euro sign
        {0xD9E8, 4000 + 32 * 164, 1},  // KS 0xA2E8, the block's last glyph
        {0xD4FD, 32 * 124, 1},         // last glyph of 0xD4
        {0xD481, 0, 1},
        {0xDEF1, 32160 + 32 * 174, 1},  // last glyph of the font
        {0xD931, -1, 1},                // KS full-width space: slot 255, no glyph
        {0xD9E9, -1, 1},                // one past the block's last glyph
        {0xDEF2, -1, 1},
        {0xD480, -1, 1},
        {0xD4FE, -1, 1},
        {0xDA7F, -1, 1},  // trail bytes in the gap have no glyph
        {0xDA8A, -1, 1},
        {0xDA30, -1, 1},
        {0xDAFF, -1, 1},
        {0xE031, -1, 2},  // hanja
        {0xE091, -1, 2},
        {0xF9FE, -1, 2},
    };
    text_state.johab_input = 1;
    for (uint8_t attributes : {(uint8_t)0, reverse}) {
        text_state.attributes = attributes;
        for (const wide_case& c : cases) {
            unsigned char want[32] = {};
            if (c.font_offset >= 0) std::memcpy(want, symbol_font + c.font_offset, 32);
            set_graphics_mode();
            draw_text(0, 0, johab({c.code}).c_str());
            unsigned char got[32];
            get_glyph(0, 0, got, 2);
            EXPECT_EQ(0, std::memcmp(got, want, 32)) << std::hex << c.code << " attributes " << (int)attributes;
            unsigned char built[32];
            EXPECT_EQ(build_wide_glyph((uint8_t)(c.code >> 8), (uint8_t)c.code, built), c.kind) << std::hex << c.code;
            EXPECT_EQ(0, std::memcmp(built, want, 32)) << std::hex << c.code;
        }
    }
}

TEST_F(RenderTest, AsciiTextTakesEngfontGlyphsAndAdvances) {
    text_state.johab_input = 1;
    draw_text(0, 0, "AB");
    video_model want;
    want.place_cell(0, 0, eng('A'), 1);
    want.place_cell(1, 0, eng('B'), 1);
    EXPECT_TRUE(video_is(want.mem));
    EXPECT_EQ(text_state.pos_x, 16);
    EXPECT_EQ(text_state.pos_y, 0);

    // Control bytes are pictures, not line breaks.
    set_graphics_mode();
    draw_text(3, 4, "\x0A"
                    "C");
    want = video_model();
    want.place_cell(3, 4, eng(0x0A), 1);
    want.place_cell(4, 4, eng('C'), 1);
    EXPECT_TRUE(video_is(want.mem));
    EXPECT_EQ(text_state.pos_x, 40);
    EXPECT_EQ(text_state.pos_y, 64);
}

TEST_F(RenderTest, AsciiRendererDrawsHighBytesHalfWidth) {
    text_state.johab_input = 0;
    draw_ascii_text(2, 1, "\xB3\xB0\xA1");
    video_model want;
    want.place_cell(2, 1, eng(0xB3), 1);
    want.place_cell(3, 1, eng(0xB0), 1);
    want.place_cell(4, 1, eng(0xA1), 1);
    EXPECT_TRUE(video_is(want.mem));
    EXPECT_EQ(text_state.pos_x, 40);

    set_graphics_mode();
    text_state.johab_input = 1;
    draw_text(2, 1, "\xB3\x61");  // the same byte is a lead byte to draw_text
    want = video_model();
    want.place_cell(2, 1, wide_of(0xB361).b, 2);
    EXPECT_TRUE(video_is(want.mem));
    EXPECT_EQ(text_state.pos_x, 32);
}

TEST_F(RenderTest, LoneLeadByteAtTheEndPairsWithTheNul) {
    text_state.johab_input = 1;
    text_state.attributes = reverse;  // shows the glyph even with blank fonts
    draw_text(0, 0, "A\xB0");
    video_model want;
    want.place_cell(0, 0, half_of('A', true).b, 1);
    want.place_cell(1, 0, wide_of(0xB000, true).b, 2);
    EXPECT_TRUE(video_is(want.mem));
    EXPECT_EQ(text_state.pos_x, 24);
}

TEST_F(RenderTest, ReverseInvertsWholeCellsAndSpacesBecomeSolid) {
    text_state.johab_input = 1;
    text_state.attributes = reverse;
    draw_text(0, 0, (" " + johab({0x8861})).c_str());
    put_cell_char(5, 3, ' ');
    EXPECT_EQ(text_state.pos_x, 40);
    EXPECT_EQ(text_state.pos_y, 48);
    video_model want;
    want.place_cell(0, 0, half_of(' ', true).b, 1);
    want.place_cell(1, 0, wide_of(0x8861, true).b, 2);
    want.place_cell(5, 3, half_of(' ', true).b, 1);
    EXPECT_TRUE(video_is(want.mem));
    if (font_is_blank(eng(' '), 16)) {
        unsigned char cell[16];
        get_glyph(40, 48, cell, 1);
        for (unsigned char b : cell) EXPECT_EQ(b, 0xFF);
    }
}

TEST_F(RenderTest, PutCellCharDrawsTheLowByteAndStaysPut) {
    put_cell_char(5, 3, 0x1241);
    EXPECT_EQ(text_state.pos_x, 40);
    EXPECT_EQ(text_state.pos_y, 48);
    video_model want;
    want.place_cell(5, 3, eng('A'), 1);
    EXPECT_TRUE(video_is(want.mem));
}

// A KS string is converted in a copy; the caller's bytes stay KS.
TEST_F(RenderTest, KsTextIsConvertedInACopy) {
    text_state.johab_input = 0;
    text_state.attributes = reverse;
    char ks[] = "\xB0\xA1"
                "A"
                "\xA1\xA2";  // 가 A 、
    const std::string before = ks;
    draw_text(0, 0, ks);
    EXPECT_EQ(before, ks);
    unsigned char l1 = 0xB0, t1 = 0xA1, l2 = 0xA1, t2 = 0xA2;
    ks_to_johab(l1, t1);
    ks_to_johab(l2, t2);
    EXPECT_EQ((l1 << 8) | t1, 0x8861);
    video_model want;
    want.place_cell(0, 0, wide_of(0x8861, true).b, 2);
    want.place_cell(2, 0, half_of('A', true).b, 1);
    want.place_cell(3, 0, wide_of((uint16_t)((l2 << 8) | t2)).b, 2);  // a symbol: not reversed
    EXPECT_TRUE(video_is(want.mem));
}

// Wrapping at the window's columns, for each glyph width.
TEST_F(RenderTest, WrapsAtTheWindowColumnsByWidth) {
    struct wrap_case {
        const char* name;
        int16_t left, right, column;
        std::string text;
        // expected: (column, row, width) of each glyph
        std::vector<std::vector<int>> places;
        int16_t end_x, end_y;
    };
    const std::string ga = johab({0x8861});
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += ga;
    std::vector<std::vector<int>> forty_places;
    for (int i = 0; i < 39; ++i) forty_places.push_back({1 + 2 * i, 0, 2});
    forty_places.push_back({1, 1, 2});
    const wrap_case cases[] = {
        {"half width in column 79 stays", 0, 79, 79, "A", {{79, 0, 1}}, 640, 0},
        {"half width after column 79 wraps", 0, 79, 79, "AB", {{79, 0, 1}, {0, 1, 1}}, 8, 16},
        {"full width at 632 wraps", 0, 79, 79, ga, {{0, 1, 2}}, 16, 16},
        {"full width at 624 fits", 0, 79, 78, ga, {{78, 0, 2}}, 640, 0},
        {"39 syllables a row in 1-78", 1, 78, 1, forty, forty_places, 24, 16},
        {"wrap goes to left, not to the start column", 5, 10, 9, "ABCD", {{9, 0, 1}, {10, 0, 1}, {5, 1, 1}, {6, 1, 1}}, 56, 16},
    };
    text_state.johab_input = 1;
    text_state.attributes = reverse;  // every glyph shows, fonts or not
    for (const wrap_case& c : cases) {
        set_graphics_mode();
        set_window(c.left, 0, c.right, 11);
        draw_text(c.column, 0, c.text.c_str());
        video_model want;
        size_t byte = 0;
        for (const std::vector<int>& p : c.places) {
            if (p[2] == 1) {
                want.place_cell(p[0], p[1], half_of((unsigned char)c.text[byte], true).b, 1);
                byte += 1;
            } else {
                want.place_cell(p[0], p[1], wide_of(0x8861, true).b, 2);
                byte += 2;
            }
        }
        EXPECT_TRUE(video_is(want.mem)) << c.name;
        EXPECT_EQ(text_state.pos_x, c.end_x) << c.name;
        EXPECT_EQ(text_state.pos_y, c.end_y) << c.name;
    }
}

// Text that runs far below row 11 and glyphs at the right edge lose what
// falls off the screen and never touch memory outside it.
TEST_F(RenderTest, TextPastTheScreenStaysInsideVideoMemory) {
    fill_video(3);
    const std::vector<unsigned char> before = snapshot();
    text_state.johab_input = 1;
    text_state.attributes = reverse;
    std::string text;
    for (int i = 0; i < 2500; ++i) text += (i % 3) ? "x" : johab({0xD065});
    draw_text(0, 10, text.c_str());
    EXPECT_GT(text_state.pos_y, 16 * 40);
    EXPECT_TRUE(plat_video_guard_intact());
    // The undisplayed tails of both banks are untouched.
    for (int i = 8000; i < 8192; ++i) {
        EXPECT_EQ(video()[i], before[i]) << i;
        EXPECT_EQ(video()[0x2000 + i], before[0x2000 + i]) << i;
    }
    // Row 11 is the last row drawn; the eight scan lines below it hold
    // the top half of row 12.
    std::vector<unsigned char> after = snapshot();
    for (int line = 0; line < 160; ++line)
        for (int column = 0; column < 80; ++column) {
            const int o = video_model::offset(line, column);
            EXPECT_EQ(after[o], before[o]) << line << "," << column;
        }

    set_graphics_mode();
    for (int16_t x : {632, 636, 639}) put_glyph(x, 0, wide_of(0xD065, true).b, 2);
    set_window(0, 0, 200, 11);  // a window past the screen's right edge
    draw_text(78, 2, (johab({0x8861, 0x8861, 0x8861}) + "abc").c_str());
    EXPECT_TRUE(plat_video_guard_intact());
    // Nothing spilled over the right edge into column 0 of a later line.
    for (int line = 0; line < 200; ++line) EXPECT_EQ(video()[video_model::offset(line, 0)], 0) << line;
}

TEST_F(RenderTest, CopyFailuresEndTheProgramWithTheirCodes) {
    struct fail_case {
        void (*fn)();
        const char* message;
    };
    const fail_case cases[] = {
        {[] { draw_text(0, 0, "abc"); }, "Error 998 (  )"},
        {[] { draw_ascii_text(0, 0, "abc"); }, "Error 997 (  )"},
        {[] { draw_text(0, 0, ""); }, "Error 998 (  )"},
    };
    for (const fail_case& c : cases) {
        headless_install();
        set_graphics_mode();
        plat_fail_alloc_at(1);
        EXPECT_EQ(headless_run(c.fn), 1) << c.message;
        EXPECT_NE(headless_console().find(c.message), std::string::npos) << headless_console();
        EXPECT_EQ(plat_video_mode(), 3);
    }
}

}  // namespace
