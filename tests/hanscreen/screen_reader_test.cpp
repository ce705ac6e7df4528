// The screen reader against the real fonts: every glyph the renderer
// draws reads back as its character.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "dict/settings.h"
#include "hanscreen/drawn_codes.h"
#include "hanscreen/effects.h"
#include "hanscreen/fonts.h"
#include "hanscreen/render.h"
#include "hanscreen/screen_reader.h"
#include "hanscreen/text_state.h"
#include "hanscreen/video.h"
#include "hanscreen/windows.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "tests/support/bytes.h"
#include "tests/hanscreen/screen_test_support.h"
#include "tests/support/screen_text.h"

namespace {

class ScreenReaderTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        init_screen_reader();
    }
    static screen_cell cell(int column, int row) {
        screen_cell cells[80];
        read_screen_row(plat_video_memory(), row, cells);
        return cells[column];
    }
    static void draw_code(uint16_t code, int column = 0, int row = 0) {
        char s[3] = {(char)(code >> 8), (char)(code & 0xFF), 0};
        text_state.johab_input = 1;
        draw_text((int16_t)column, (int16_t)row, s);
    }
};

// Johab code of a Unicode syllable by the Johab standard's field codes.
uint16_t johab_of_syllable(uint32_t ch) {
    static const uint8_t medial[21] = {3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15,
                                       18, 19, 20, 21, 22, 23, 26, 27, 28, 29};
    int s = (int)(ch - 0xAC00);
    int l = s / (21 * 28), v = (s / 28) % 21, t = s % 28;
    int f = t == 0 ? 1 : (t <= 16 ? t + 1 : t + 2);
    return (uint16_t)(0x8000 | ((l + 2) << 10) | (medial[v] << 5) | f);
}

// The KS codes with a character that the font draws blank: the
// full-width space and the Hangul filler.  Every other code kalmprep
// writes a character for has a glyph.
bool shows_nothing(unsigned char lead, unsigned char trail) {
    return (lead == 0xA1 && trail == 0xA1) || (lead == 0xA4 && trail == 0xD4);
}

}  // namespace

TEST_F(ScreenReaderTest, EveryComposedSyllableReadsBackPlainAndReversed) {
    for (int reversed = 0; reversed < 2; reversed++) {
        if (reversed) text_state.attributes |= reverse;
        int wrong = 0;
        for (uint32_t ch = 0xAC00; ch <= 0xD7A3; ch++) {
            draw_code(johab_of_syllable(ch));
            screen_cell c = cell(0, 0);
            if (c.ch != ch || c.width != 2 || c.reversed != reversed) {
                if (++wrong <= 5)
                    ADD_FAILURE() << std::hex << "U+" << ch << " reversed " << reversed << " read as U+" << c.ch;
            }
        }
        EXPECT_EQ(wrong, 0) << "reversed " << reversed;
    }
}

// Every KS code of the symbol rows and the Hangul rows with a character
// reads back as that character, or as another one whose glyph has the
// very same pixels (the font draws Greek Alpha and Cyrillic A alike).
TEST_F(ScreenReaderTest, KsHangulAndSymbolsReadBackAsTheirCharacters) {
    std::map<std::string, std::set<uint32_t>> same_pixels;
    for (int pass = 0; pass < 2; pass++) {
        int wrong = 0, checked = 0, shared = 0;
        for (int lead = 0xA1; lead <= 0xC8; lead++) {
            if (lead >= 0xAD && lead <= 0xAF) continue;
            for (int trail = 0xA1; trail <= 0xFE; trail++) {
                if (lead == 0xA1 && trail == 0xA1) continue;  // the full-width space: blank
                uint32_t expect = unicode_of_ks((unsigned char)lead, (unsigned char)trail);
                if (expect == 0) continue;
                char s[3] = {(char)lead, (char)trail, 0};
                text_state.johab_input = 0;
                draw_text(0, 0, s);
                unsigned char pixels[32];
                get_glyph(0, 0, pixels, 2);
                std::string key(reinterpret_cast<char*>(pixels), 32);
                if (pass == 0) {
                    same_pixels[key].insert(expect);
                    continue;
                }
                if (key == std::string(32, '\0')) {  // only the Hangul filler shows nothing
                    EXPECT_TRUE(shows_nothing((unsigned char)lead, (unsigned char)trail)) << std::hex << lead << trail;
                    continue;
                }
                screen_cell c = cell(0, 0);
                checked++;
                if (c.ch != expect) shared++;
                // a full-width line or shade that is two of the half-width one
                bool two_halves = c.width == 1 && cell(1, 0).ch == c.ch && c.ch == expect;
                if (same_pixels[key].count(c.ch) == 0 || (c.width != 2 && !two_halves)) {
                    if (++wrong <= 10)
                        ADD_FAILURE() << std::hex << "KS " << lead << trail << " U+" << expect << " read as U+" << c.ch;
                }
            }
        }
        if (pass == 0) continue;
        EXPECT_GT(checked, 3000);
        EXPECT_LT(shared, 40);
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(ScreenReaderTest, LoneJamoReadAsCompatibilityJamo) {
    const struct {
        uint16_t johab;
        uint32_t ch;
    } cases[] = {
        {0x8841, 0x3131},  // ㄱ alone: medial and final fill codes
        {0x8C41, 0x3132},  // ㄲ
        {0xD041, 0x314E},  // ㅎ
        {0x8461, 0x314F},  // ㅏ alone: initial fill code
        {0x85C1, 0x3158},  // ㅘ
        {0x87A1, 0x3163},  // ㅣ
    };
    for (const auto& c : cases) {
        draw_code(c.johab);
        EXPECT_EQ(cell(0, 0).ch, c.ch) << std::hex << c.johab;
    }
}

TEST_F(ScreenReaderTest, SignsOfLeadD4ReadAsTheirCharacters) {
    const struct {
        uint16_t code;
        uint32_t ch;
    } cases[] = {{0xD481, 0x263A}, {0xD49F, 0x25BC}, {0xD4F6, 0x2605}, {0xD4FC, 0x2713}, {0xD4FD, 0x2717}};
    for (const auto& c : cases) {
        draw_code(c.code);
        EXPECT_EQ(cell(0, 0).ch, c.ch) << std::hex << c.code;
        EXPECT_EQ(cell(0, 0).width, 2) << std::hex << c.code;
    }
}

TEST_F(ScreenReaderTest, HalfWidthGlyphsReadAsCodePage437) {
    std::string ascii;
    for (int b = 0x20; b < 0x7F; b++) ascii += (char)b;
    draw_ascii_text(0, 0, ascii.substr(0, 80).c_str());
    draw_ascii_text(0, 1, ascii.substr(80).c_str());
    EXPECT_EQ(screen_row_trimmed(plat_video_memory(), 0) + screen_row_trimmed(plat_video_memory(), 1),
              ascii.substr(0, 80) + ascii.substr(80));
    draw_ascii_text(0, 2, "\x01\x0a\x7f\xb3\xba\xc4\xe0\xfb");
    EXPECT_EQ(screen_row_trimmed(plat_video_memory(), 2), "☺◙⌂│║─α√");
}

TEST_F(ScreenReaderTest, ReverseVideoIsReadAsTheSameCharacters) {
    text_state.attributes |= reverse;
    text_state.johab_input = 1;
    draw_text(0, 0, "Ab \xd0\x65");  // A b space 한
    screen_cell cells[80];
    read_screen_row(plat_video_memory(), 0, cells);
    EXPECT_EQ(screen_row_trimmed(plat_video_memory(), 0), "Ab 한");
    for (int c = 0; c < 5; c++) EXPECT_EQ(cells[c].reversed, 1) << c;
    EXPECT_EQ(cells[3].width, 2);
    EXPECT_EQ(cells[4].width, 0);
    EXPECT_EQ(cells[5].reversed, 0);
}

TEST_F(ScreenReaderTest, AmbiguousAndUnknownCells) {
    // A hanja draws a blank pair: two spaces.  A frame is half-width lines
    // even where two of them look like one full-width line.
    draw_code(0xE031, 0, 0);
    draw_frame(0, 1, 79, 3, 1);
    EXPECT_EQ(screen_row(plat_video_memory(), 0), spaces(80));
    EXPECT_EQ(screen_row(plat_video_memory(), 1), "╓" + repeat("─", 78) + "╖");
    EXPECT_EQ(screen_row(plat_video_memory(), 2), "║" + spaces(78) + "║");
    // Pixels no glyph has: the replacement character, one a cell.
    unsigned char noise[16];
    for (int i = 0; i < 16; i++) noise[i] = (unsigned char)(0x5A ^ (i * 37));
    put_glyph(8 * 10, 16 * 5, noise, 1);
    put_glyph(8 * 11, 16 * 5, noise, 1);
    screen_cell c = cell(10, 5);
    EXPECT_EQ(c.ch, 0xFFFDu);
    EXPECT_EQ(c.width, 1);
    EXPECT_EQ(cell(11, 5).ch, 0xFFFDu);
}

TEST_F(ScreenReaderTest, Utf8RowNeverEndsInsideACharacter) {
    text_state.johab_input = 1;
    draw_text(0, 0, "a\xd0\x65");  // a 한
    char out[4];
    size_t n = screen_row_utf8(plat_video_memory(), 0, out, sizeof out);
    EXPECT_EQ(n, 1u);  // 한 takes 3 bytes and would not leave room for the NUL
    EXPECT_STREQ(out, "a");
}

// ------------------------------------------------- reading what was drawn

namespace {

screen_cell drawn_cell(int column, int row) {
    screen_cell cells[80];
    read_screen_row_as_drawn(plat_video_memory(), drawn_codes[row], row, cells);
    return cells[column];
}

void draw_ks(const char* ks, int column = 0, int row = 0) {
    text_state.johab_input = 0;
    draw_text((int16_t)column, (int16_t)row, ks);
}

}  // namespace

// Told what was drawn, every KS symbol and syllable with a glyph reads as
// exactly its own character, also where another code has the same pixels;
// plain and reversed.
TEST_F(ScreenReaderTest, KsCodesReadExactlyAsDrawn) {
    for (int reversed = 0; reversed < 2; reversed++) {
        if (reversed) text_state.attributes |= reverse;
        int wrong = 0, checked = 0;
        for (int lead = 0xA1; lead <= 0xC8; lead++) {
            if (lead >= 0xAD && lead <= 0xAF) continue;
            for (int trail = 0xA1; trail <= 0xFE; trail++) {
                uint32_t expect = unicode_of_ks((unsigned char)lead, (unsigned char)trail);
                if (expect == 0) continue;
                char s[3] = {(char)lead, (char)trail, 0};
                draw_ks(s);
                unsigned char pixels[32];
                get_glyph(0, 0, pixels, 2);
                if (std::string((char*)pixels, 32) == std::string(32, '\0') ||
                    std::string((char*)pixels, 32) == std::string(32, '\xff')) {
                    // No glyph, read as spaces: only the full-width space and the filler.
                    EXPECT_TRUE(shows_nothing((unsigned char)lead, (unsigned char)trail)) << std::hex << lead << trail;
                    continue;
                }
                checked++;
                screen_cell c = drawn_cell(0, 0);
                screen_cell second = drawn_cell(1, 0);
                // Symbols are never reversed; syllables are.
                uint8_t want_reversed = (uint8_t)(reversed && lead >= 0xB0);
                if (c.ch != expect || c.width != 2 || second.width != 0 || c.reversed != want_reversed) {
                    if (++wrong <= 10)
                        ADD_FAILURE() << std::hex << "KS " << lead << trail << " U+" << expect << " read as U+" << c.ch
                                      << " width " << int(c.width) << " reversed " << int(c.reversed);
                }
            }
        }
        EXPECT_GT(checked, 3000);
        EXPECT_EQ(wrong, 0) << "reversed " << reversed;
    }
}

TEST_F(ScreenReaderTest, DrawnCodesDecideOnlyWhileThePixelsAreTheirs) {
    const char cyrillic_a[] = "\xac\xa1", greek_alpha[] = "\xa5\xc1", shade[] = "\xa2\xc6";
    draw_ks(cyrillic_a, 0, 0);
    draw_ks(greek_alpha, 2, 0);
    draw_ks(shade, 4, 0);
    draw_ascii_text(6, 0, "\xb1");  // the half-width shade
    // Pixels alone: the first code entered for a glyph, and a full-width
    // shade as two half-width ones.
    EXPECT_EQ(cell(0, 0).ch, cell(2, 0).ch);
    EXPECT_EQ(cell(4, 0).width, 1);
    // Told what was drawn: each as stored.
    EXPECT_EQ(drawn_cell(0, 0).ch, 0x0410u);
    EXPECT_EQ(drawn_cell(2, 0).ch, 0x0391u);
    EXPECT_EQ(drawn_cell(4, 0).ch, 0x2592u);
    EXPECT_EQ(drawn_cell(4, 0).width, 2);
    EXPECT_EQ(drawn_cell(6, 0).ch, 0x2592u);
    EXPECT_EQ(drawn_cell(6, 0).width, 1);

    // Pixels written past the renderer make the record void: the cells
    // read from their pixels.
    put_glyph(0, 0, engfont + 16 * 'x', 1);
    put_glyph(8, 0, engfont + 16 * 'y', 1);
    EXPECT_EQ(drawn_cell(0, 0).ch, (uint32_t)'x');
    EXPECT_EQ(drawn_cell(1, 0).ch, (uint32_t)'y');
    // A mode switch forgets everything drawn.
    set_graphics_mode();
    for (int c = 0; c < 8; c++) EXPECT_EQ(drawn_codes[0][c].part, DRAWN_NONE) << c;
}

// A window over half of a full-width character: that half reads as no
// character (never the neighbour's), the frame as the frame; closing the
// window gives back what was drawn under it, codes included.
TEST_F(ScreenReaderTest, WindowsKeepTheCodesTheyCover) {
    std::string row;
    for (int i = 0; i < 10; i++) row += "\xac\xa1";  // Cyrillic A, ten times
    draw_ks(row.c_str(), 0, 2);
    popup_window* w = open_window(5, 1, 12, 4, 0);
    screen_cell left_of_frame = drawn_cell(4, 2);
    EXPECT_EQ(left_of_frame.ch, 0xFFFDu);     // the left half of the fourth A
    EXPECT_EQ(drawn_cell(5, 2).ch, 0x2502u);  // │
    EXPECT_EQ(drawn_cell(2, 2).ch, 0x0410u);
    close_window(w);
    for (int c = 0; c < 20; c += 2) EXPECT_EQ(drawn_cell(c, 2).ch, 0x0410u) << c;
}
