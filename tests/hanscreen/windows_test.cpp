// Pop-up windows, frames, cell runs and the paged text box.
#include "screen_test_support.h"

#include "hanscreen/screen_reader.h"
#include "hanscreen/windows.h"
#include "platform/test_hooks.h"

namespace {

using WindowTest = ScreenTest;

TEST_F(WindowTest, ClosingWindowsRestoresEveryPixel) {
    fill_video(11);
    text_state.johab_input = 1;
    const std::vector<unsigned char> before = snapshot();
    popup_window* w = open_window(10, 2, 30, 8, 1);
    EXPECT_EQ(w->left, 10);
    EXPECT_EQ(w->top, 2);
    EXPECT_EQ(w->right, 30);
    EXPECT_EQ(w->bottom, 8);
    EXPECT_EQ(w->style, 1);
    draw_text(11, 3, ("inside " + johab({0xD065, 0x8B69})).c_str());
    set_window(0, 0, 79, 11);
    text_state.attributes = reverse;
    text_state.pos_x = 8;
    close_window(w);
    EXPECT_TRUE(video_is(before));
    EXPECT_EQ(text_state.attributes, reverse);  // the text state is not touched
    EXPECT_EQ(text_state.pos_x, 8);

    text_state.attributes = 0;
    popup_window* a = open_window(5, 1, 40, 6, 3);
    const std::vector<unsigned char> with_a = snapshot();
    popup_window* b = open_window(20, 4, 79, 11, 0);  // overlaps a
    draw_text(21, 5, "second window");
    close_window(b);
    EXPECT_TRUE(video_is(with_a));
    close_window(a);
    EXPECT_TRUE(video_is(before));
}

TEST_F(WindowTest, OpenWindowClearsTheRectangleAndFramesIt) {
    fill_video(5);
    video_model want(snapshot());
    popup_window* w = open_window(2, 3, 6, 6, 2);
    for (int c = 2; c <= 6; ++c)
        for (int r = 3; r <= 6; ++r) {
            unsigned char g = ' ';
            if (r == 3 || r == 6) g = frame_styles[2][1];
            if (c == 2 || c == 6) g = frame_styles[2][3];
            if (r == 3 && c == 2) g = frame_styles[2][0];
            if (r == 3 && c == 6) g = frame_styles[2][2];
            if (r == 6 && c == 2) g = frame_styles[2][4];
            if (r == 6 && c == 6) g = frame_styles[2][5];
            want.place_cell(c, r, eng(g), 1);
        }
    EXPECT_TRUE(video_is(want.mem));
    close_window(w);
}

TEST(FrameStyleTest, StylesAreTheBoxDrawingGlyphs) {
    const uint8_t want[4][6] = {
        {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9},
        {0xD6, 0xC4, 0xB7, 0xBA, 0xD3, 0xBD},
        {0xD5, 0xCD, 0xB8, 0xB3, 0xD4, 0xBE},
        {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC},
    };
    EXPECT_EQ(0, std::memcmp(frame_styles, want, sizeof want));
}

// Each case: the frame and the glyph expected in each of its cells; the
// interior and everything around keep their pixels.
TEST_F(WindowTest, FrameShapes) {
    struct frame_case {
        const char* name;
        int16_t left, top, right, bottom, style;
    };
    const frame_case cases[] = {
        {"definition box", 0, 4, 79, 10, 1},
        {"one column", 7, 2, 7, 6, 0},
        {"one row", 3, 9, 12, 9, 3},
        {"one cell", 40, 5, 40, 5, 2},
        {"two by two", 60, 0, 61, 1, 1},
    };
    for (const frame_case& f : cases) {
        fill_video(9);
        video_model want(snapshot());
        const uint8_t* s = frame_styles[f.style];
        for (int c = f.left; c <= f.right; ++c)
            for (int r = f.top; r <= f.bottom; ++r) {
                const bool top = r == f.top, bottom = r == f.bottom, left = c == f.left, right = c == f.right;
                if (!(top || bottom || left || right)) continue;
                uint8_t g;
                if (f.left == f.right) g = s[3];
                else if (f.top == f.bottom) g = s[1];
                else if (top && left) g = s[0];
                else if (top && right) g = s[2];
                else if (bottom && left) g = s[4];
                else if (bottom && right) g = s[5];
                else if (top || bottom) g = s[1];
                else g = s[3];
                want.place_cell(c, r, eng(g), 1);
            }
        draw_frame(f.left, f.top, f.right, f.bottom, f.style);
        EXPECT_TRUE(video_is(want.mem)) << f.name;
    }
}

TEST_F(WindowTest, ClearCellsAndPadSpaces) {
    fill_video(2);
    video_model want(snapshot());
    text_state.attributes = reverse;
    clear_cells(3, 1, 5, 2);
    for (int c = 3; c <= 5; ++c)
        for (int r = 1; r <= 2; ++r) want.place_cell(c, r, half_of(' ', true).b, 1);
    EXPECT_TRUE(video_is(want.mem));
    EXPECT_EQ(text_state.pos_x, 48);  // column right + 1 of row bottom
    EXPECT_EQ(text_state.pos_y, 32);

    const long calls = plat_alloc_calls();
    pad_spaces(0);
    pad_spaces(-3);
    EXPECT_TRUE(video_is(want.mem));
    EXPECT_EQ(plat_alloc_calls(), calls);

    // Spaces go out from the current position and wrap like text.
    set_window(0, 0, 7, 11);
    text_state.pos_x = 48;
    text_state.pos_y = 64;
    pad_spaces(3);
    want.place_cell(6, 4, half_of(' ', true).b, 1);
    want.place_cell(7, 4, half_of(' ', true).b, 1);
    want.place_cell(0, 5, half_of(' ', true).b, 1);
    EXPECT_TRUE(video_is(want.mem));
    EXPECT_EQ(text_state.pos_x, 8);
    EXPECT_EQ(text_state.pos_y, 80);
}

TEST_F(WindowTest, DrawingHereContinuesTheLine) {
    text_state.johab_input = 1;
    text_state.attributes = reverse;
    draw_text(4, 2, "ab");
    draw_text_here(johab({0x8861}).c_str());
    draw_ascii_here("\xB3");
    video_model want;
    want.place_cell(4, 2, half_of('a', true).b, 1);
    want.place_cell(5, 2, half_of('b', true).b, 1);
    want.place_cell(6, 2, wide_of(0x8861, true).b, 2);
    want.place_cell(8, 2, half_of(0xB3, true).b, 1);
    EXPECT_TRUE(video_is(want.mem));
    EXPECT_EQ(text_state.pos_x, 72);
}

TEST_F(WindowTest, AllocationFailuresEndTheProgramWithTheirCodes) {
    struct fail_case {
        long nth;
        void (*fn)();
        const char* message;
    };
    const fail_case cases[] = {
        {1, [] { open_window(1, 1, 10, 5, 1); }, "Error 90 (  )"},
        {2, [] { open_window(1, 1, 10, 5, 1); }, "Error 91 (  )"},
        {1, [] { show_text_page(1, 5, 78, 9, "text", 0, 0); }, "Error 998 (  )"},
        {1, [] { show_text_page(1, 5, 78, 9, "text", 7, 0); }, "Error 998 (  )"},
    };
    for (const fail_case& c : cases) {
        headless_install();
        set_graphics_mode();
        plat_fail_alloc_at(c.nth);
        EXPECT_EQ(headless_run(c.fn), 1) << c.message;
        EXPECT_NE(headless_console().find(c.message), std::string::npos) << c.message << ": " << headless_console();
    }
}

// ---------------------------------------------------------------- paging

using PageTest = ScreenTest;

// Pages of text where nothing is pushed to the next row are N-byte pages.
TEST_F(PageTest, AsciiPagesAreCellCountBytes) {
    struct page_case {
        const char* text;
        int english_only;
        std::vector<std::string> pages;  // what each page shows; then page_past_end
    };
    const page_case cases[] = {
        {"ABCDEFGHIJ", 0, {"ABCD", "EFGH", "IJ"}},
        {"ABCDEFGH", 0, {"ABCD", "EFGH"}},
        {"ABC", 0, {"ABC"}},
        {"", 0, {}},
        // english_only draws every byte half-width: KS bytes page by 4 too.
        {"\xB0\xA1"
         "A"
         "\xB0\xA2\xB0\xA3",
         1,
         {"\xB0\xA1"
          "A"
          "\xB0",
          "\xA2\xB0\xA3"}},
    };
    text_state.johab_input = 0;
    for (const page_case& c : cases) {
        for (size_t p = 0; p <= c.pages.size(); ++p) {
            fill_video(4);
            video_model want(snapshot());
            const int16_t result = show_text_page(10, 3, 11, 4, c.text, (int16_t)p, c.english_only);
            if (p == c.pages.size()) {
                EXPECT_EQ(result, 1) << c.text << " page " << p;
                EXPECT_TRUE(video_is(want.mem)) << c.text << " page " << p;  // nothing drawn
                continue;
            }
            EXPECT_EQ(result, 0) << c.text << " page " << p;
            const std::string& shown = c.pages[p];
            for (int cell = 0; cell < 4; ++cell) {
                const unsigned char g = cell < (int)shown.size() ? (unsigned char)shown[cell] : ' ';
                want.place_cell(10 + cell % 2, 3 + cell / 2, eng(g), 1);
            }
            EXPECT_TRUE(video_is(want.mem)) << c.text << " page " << p;
            EXPECT_EQ(text_state.text_window.right, 79);
            const int16_t cells = (int16_t)shown.size();
            EXPECT_EQ(text_state.pos_x, 8 * (cells > 2 ? 10 + cells - 2 : 10 + cells)) << p;
            EXPECT_EQ(text_state.pos_y, 16 * (cells > 2 ? 4 : 3)) << p;
        }
    }
}

// Hangul whose codes are pushed to the next row: each page is what the
// box holds, the next page starts right after it, nothing is drawn
// outside the box.  Box: columns 1-4, rows 5-6.
//   page 0: A 가 | 나 다     (나 cannot start in column 4)
//   page 1: 라 마 | 바 사
//   page 2: 아
TEST_F(PageTest, PushedCodesStartTheNextRowAndNoByteIsLost) {
    const uint16_t ga = 0x8861, na = 0x9061, da = 0x9461, ra = 0x9C61, ma = 0xA061, ba = 0xA461, sa = 0xAC61,
                   a = 0xB461;
    const std::string text = "A" + johab({ga, na, da, ra, ma, ba, sa, a});
    struct shown_glyph {
        int column, row;
        uint16_t code;  // < 0x80: an ASCII byte
    };
    const std::vector<std::vector<shown_glyph>> pages = {
        {{1, 5, 'A'}, {2, 5, ga}, {1, 6, na}, {3, 6, da}},
        {{1, 5, ra}, {3, 5, ma}, {1, 6, ba}, {3, 6, sa}},
        {{1, 5, a}},
    };
    const int16_t end_x[] = {40, 40, 24}, end_y[] = {96, 96, 80};
    text_state.johab_input = 1;
    text_state.attributes = reverse;  // every glyph shows, fonts or not
    for (size_t p = 0; p <= pages.size(); ++p) {
        fill_video(8);
        video_model want(snapshot());
        const int16_t result = show_text_page(1, 5, 4, 6, text.c_str(), (int16_t)p, 0);
        if (p == pages.size()) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(video_is(want.mem));
            continue;
        }
        EXPECT_EQ(result, 0) << p;
        for (int c = 1; c <= 4; ++c)
            for (int r = 5; r <= 6; ++r) want.place_cell(c, r, half_of(' ', true).b, 1);
        for (const shown_glyph& g : pages[p]) {
            if (g.code < 0x80) want.place_cell(g.column, g.row, half_of((unsigned char)g.code, true).b, 1);
            else want.place_cell(g.column, g.row, wide_of(g.code, true).b, 2);
        }
        EXPECT_TRUE(video_is(want.mem)) << "page " << p;
        EXPECT_EQ(text_state.pos_x, end_x[p]) << p;
        EXPECT_EQ(text_state.pos_y, end_y[p]) << p;
    }
    EXPECT_EQ(text_state.johab_input, 1);
    EXPECT_EQ(text_state.attributes, reverse);
}

// The viewer's definition box over a long KS text with pushed codes: the
// pages read back in order give the whole text, and every page stays in
// the box.
TEST_F(PageTest, DefinitionBoxPagesReadBackAsTheWholeText) {
    if (font_is_blank(engfont, sizeof engfont) || font_is_blank(johapfont, sizeof johapfont))
        GTEST_SKIP() << "needs the real fonts to read the screen back";
    init_screen_reader();
    // "가나다" in KS, after one ASCII byte so that codes land on the
    // right column; 23 words of 8 cells make rows that do not divide.
    std::string text;
    for (int i = 0; i < 60; ++i) text += std::string(i % 7 ? "x" : "y") + "\xB0\xA1\xB3\xAA\xB4\xD9 " + (i % 2 ? "1" : "");
    std::string utf8;
    for (int i = 0; i < 60; ++i) utf8 += std::string(i % 7 ? "x" : "y") + "가나다 " + (i % 2 ? "1" : "");

    text_state.johab_input = 0;
    std::string read_back;
    int pages = 0;
    for (int16_t p = 0;; ++p) {
        fill_video(21);
        const std::vector<unsigned char> before = snapshot();
        const std::string copy = text;
        if (show_text_page(1, 5, 78, 9, text.c_str(), p, 0) == 1) break;
        ASSERT_EQ(copy, text);
        ++pages;
        const unsigned char* v = video();
        for (int line = 0; line < 200; ++line)
            for (int column = 0; column < 80; ++column) {
                const bool inside = line >= 80 && line < 160 && column >= 1 && column <= 78;
                const int o = video_model::offset(line, column);
                if (!inside) {
                    ASSERT_EQ(v[o], before[o]) << "page " << p << " line " << line << " column " << column;
                }
            }
        for (int row = 5; row <= 9; ++row) {
            screen_cell cells[80];
            read_screen_row(v, row, cells);
            std::string line;
            char buf[8];
            for (int column = 1; column <= 78; ++column) {
                uint32_t ch = cells[column].ch;
                if (cells[column].width == 0) continue;
                ASSERT_NE(ch, 0xFFFDu) << "page " << p << " row " << row << " column " << column;
                // Encode the code point as UTF-8.
                int n = 0;
                if (ch < 0x80) buf[n++] = (char)ch;
                else if (ch < 0x800) {
                    buf[n++] = (char)(0xC0 | ch >> 6);
                    buf[n++] = (char)(0x80 | (ch & 0x3F));
                } else {
                    buf[n++] = (char)(0xE0 | ch >> 12);
                    buf[n++] = (char)(0x80 | ((ch >> 6) & 0x3F));
                    buf[n++] = (char)(0x80 | (ch & 0x3F));
                }
                line.append(buf, n);
            }
            read_back += line;
        }
    }
    EXPECT_GT(pages, 1);
    // The box's blank tail cells and the column a pushed code leaves
    // empty read as spaces; compare without them.
    auto strip = [](std::string s) {
        std::string out;
        for (char ch : s)
            if (ch != ' ') out += ch;
        return out;
    };
    EXPECT_EQ(strip(read_back), strip(utf8));
}

TEST_F(PageTest, KsTextPagesLikeItsJohabForm) {
    // A leading ASCII byte makes codes land on the right column; the KS
    // form and its Johab form cut into the same pages.
    std::string ks = "A", jo = "A";
    for (int i = 0; i < 30; ++i) {
        ks += "\xC7\xD1";  // 한
        jo += johab({0xD065});
    }
    text_state.attributes = reverse;
    for (int16_t p = 0; p < 4; ++p) {
        text_state.johab_input = 1;
        fill_video(1);
        const int16_t rj = show_text_page(20, 2, 26, 4, jo.c_str(), p, 0);
        const std::vector<unsigned char> from_johab = snapshot();
        const int16_t xj = text_state.pos_x, yj = text_state.pos_y;
        text_state.johab_input = 0;
        fill_video(1);
        EXPECT_EQ(show_text_page(20, 2, 26, 4, ks.c_str(), p, 0), rj) << p;
        EXPECT_TRUE(video_is(from_johab)) << p;
        EXPECT_EQ(text_state.pos_x, xj);
        EXPECT_EQ(text_state.pos_y, yj);
        EXPECT_EQ(text_state.johab_input, 0);
    }
}

// Degenerate boxes still page to the end and draw nothing outside.
TEST_F(PageTest, CodesThatCannotFitStillPageToTheEnd) {
    text_state.johab_input = 1;
    text_state.attributes = reverse;
    const std::string text = johab({0x8861, 0x8861}) + "a";
    // Box one column wide: each syllable is a page that shows nothing.
    const int16_t results[] = {0, 0, 0, 1};
    for (int16_t p = 0; p < 4; ++p) {
        fill_video(6);
        video_model want(snapshot());
        EXPECT_EQ(show_text_page(5, 5, 5, 7, text.c_str(), p, 0), results[p]) << p;
        if (results[p] == 0) {
            for (int r = 5; r <= 7; ++r) want.place_cell(5, r, half_of(' ', true).b, 1);
            if (p == 2) want.place_cell(5, 5, half_of('a', true).b, 1);
        }
        EXPECT_TRUE(video_is(want.mem)) << p;
    }
    EXPECT_EQ(show_text_page(5, 5, 5, 7, text.c_str(), -1, 0), 1);
}

}  // namespace
