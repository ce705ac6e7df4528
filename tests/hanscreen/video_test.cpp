// Video memory layout, glyph transfer with clipping, the text state and
// the glyph effects.
#include "platform/test_hooks.h"
#include "screen_test_support.h"

#include "hanscreen/drawn_codes.h"

namespace {

// Checks the screen layer against results worked out independently, either as literal byte
// positions or through video_model, so that a mistake in put_glyph cannot hide behind itself.
// Tests on the ScreenTest fixture start from a cleared graphics screen and a reset text state, and
// they end with a check that nothing wrote past the video buffer. EffectsTest runs without the
// fixture, so it resets the global text state itself. The numbered glyph below is filled before
// the tests start and is then only read, as the common input of the drawing tests.
unsigned char numbered_glyph[32];  // byte k holds k + 1: every byte is told apart
// The constructor of the one static object fills the array before main runs. The values 1 to 32
// leave out 0, so a glyph byte is never mistaken for cleared memory or a clipped read.
struct numbered_init {
    numbered_init() {
        for (int k = 0; k < 32; ++k) numbered_glyph[k] = (unsigned char)(k + 1);
    }
} numbered_init_once;

using VideoTest = ScreenTest;

TEST_F(VideoTest, HalfWidthGlyphLandsInBothBanksAtItsByteColumn) {
    put_glyph(13, 32, numbered_glyph, 1);
    // x 13 is byte column 1; scan lines 32-47: even rows at 1281, 1361, ...
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(video()[1281 + 80 * i], 2 * i + 1) << i;
        EXPECT_EQ(video()[0x2000 + 1281 + 80 * i], 2 * i + 2) << i;
    }
    video_model want;
    // The model is given x 8 where put_glyph got 13: the low three bits of x are dropped, not
    // turned into a pixel shift. Comparing the whole buffer also shows that no other byte was
    // written.
    want.place(8, 32, numbered_glyph, 1);
    EXPECT_TRUE(video_is(want.mem));
}

TEST_F(VideoTest, FullWidthPixelsZeroAndFifteen) {
    // The leftmost pixel is bit 7 of the first byte and pixel 15 is bit 0 of the second; the 30
    // bytes not listed are zero.
    const unsigned char g[32] = {0x80, 0x01};
    put_glyph(0, 0, g, 2);
    EXPECT_EQ(video()[0], 0x80);
    EXPECT_EQ(video()[1], 0x01);
}

// Any width other than 1 is full width.
TEST_F(VideoTest, WidthsOtherThanOneAreFullWidth) {
    put_glyph(160, 64, numbered_glyph, 2);
    const std::vector<unsigned char> full = snapshot();
    for (int16_t width : {0, 3, -1, 200}) {
        // Clears the full-width drawing left by the previous pass; otherwise a call that drew only
        // half the glyph would still match.
        set_graphics_mode();
        put_glyph(160, 64, numbered_glyph, width);
        EXPECT_TRUE(video_is(full)) << "width " << width;
        unsigned char back[32] = {};
        get_glyph(160, 64, back, width);
        EXPECT_EQ(0, std::memcmp(back, numbered_glyph, 32)) << "width " << width;
    }
}

TEST_F(VideoTest, GetAfterPutGivesTheBytesAndHalvesOfAFullGlyph) {
    unsigned char back[32];
    put_glyph(8 * 7, 16 * 3, numbered_glyph, 2);
    get_glyph(8 * 7, 16 * 3, back, 2);
    EXPECT_EQ(0, std::memcmp(back, numbered_glyph, 32));
    // A full glyph is stored row by row, left byte then right byte. Reading columns 7 and 8 at
    // half width therefore splits it into its even and odd bytes.
    unsigned char left[16], right[16];
    get_glyph(8 * 7, 16 * 3, left, 1);
    get_glyph(8 * 8, 16 * 3, right, 1);
    for (int r = 0; r < 16; ++r) {
        EXPECT_EQ(left[r], numbered_glyph[2 * r]) << r;
        EXPECT_EQ(right[r], numbered_glyph[2 * r + 1]) << r;
    }
}

// Glyphs partly or wholly off the screen keep what is on it and touch no
// other byte: not the undisplayed tail of a bank, not the next line's
// first column, nothing outside the buffer.  Clipped bytes read as 0.
TEST_F(VideoTest, GlyphsOffTheScreenAreClippedByteByByte) {
    struct place_case {
        int16_t x, y, width;
    };
    // The cases straddle each edge. At x 632 column 79 is kept and column 80 dropped; 624, 184 is
    // the last place where a full glyph fits whole; at y 192 only the first 8 rows show. A
    // negative x must stay a multiple of 8, because the model's x / 8 rounds toward zero and would
    // put -4 in column 0.
    const place_case cases[] = {
        {632, 0, 2},
        {636, 32, 2},
        {639, 100, 1},
        {624, 184, 2},
        {0, 192, 2},
        {0, 198, 1},
        {8, 200, 2},
        {0, 4000, 2},
        {-8, 0, 1},
        {-16, 16, 2},
        {0, -16, 2},
        {0, -8, 1},
        {640, 0, 1},
        {32000, 32000, 2},
        {-32768, -32768, 2},
    };
    for (const place_case& c : cases) {
        // A patterned background makes stray writes visible, zeros included, which a cleared
        // screen would hide.
        fill_video(7);
        video_model want(snapshot());
        put_glyph(c.x, c.y, numbered_glyph, c.width);
        want.place(c.x, c.y, numbered_glyph, c.width);
        EXPECT_TRUE(video_is(want.mem)) << c.x << "," << c.y << " width " << c.width;
        EXPECT_TRUE(plat_video_guard_intact());

        set_graphics_mode();
        put_glyph(c.x, c.y, numbered_glyph, c.width);
        unsigned char back[32];
        // 0xEE is neither 0 nor a glyph byte, so any byte that get_glyph leaves unwritten fails
        // the loop below.
        std::memset(back, 0xEE, sizeof back);
        get_glyph(c.x, c.y, back, c.width);
        const int n = c.width == 1 ? 16 : 32;
        for (int k = 0; k < n; ++k) {
            const unsigned char b = back[k];
            // Byte k may only be its own value or 0, so a read shifted by a row or a column fails.
            EXPECT_TRUE(b == 0 || b == numbered_glyph[k]) << c.x << "," << c.y << " byte " << k;
        }
        if (n == 16) {
            EXPECT_EQ(back[16], 0xEE);  // a half-width read fills 16 bytes only
        }
    }
}

// The frontends redraw only when the version moved: every store that
// changes a byte moves it, a store of what is already there does not.
TEST_F(VideoTest, VersionMovesOnlyWhenAByteChanges) {
    unsigned char one_bit[32] = {};
    one_bit[5] = 0x10;
    const unsigned char blank[32] = {};
    // The order matters, as each step draws over what the last one left. Going from width 1 to
    // width 2 changes memory although the glyph is the same: column 2 held 1, 2, 3, ... and now
    // holds 1, 3, 5, ..., with the even values in column 3.
    struct {
        const char* what;
        int16_t x, y, width;
        const unsigned char* glyph;
        bool moves;
    } steps[] = {
        {"a new glyph", 16, 32, 1, numbered_glyph, true},
        {"the same glyph again", 16, 32, 1, numbered_glyph, false},
        {"the same bytes at full width", 16, 32, 2, numbered_glyph, true},
        {"again at full width", 16, 32, 2, numbered_glyph, false},
        {"one byte differs", 16, 32, 2, one_bit, true},
        {"wholly off the screen", 640, 200, 2, numbered_glyph, false},
        {"blank cells over blank memory", 0, 160, 2, blank, false},
    };
    for (const auto& s : steps) {
        const unsigned long before = plat_video_version();
        put_glyph(s.x, s.y, s.glyph, s.width);
        // Only a difference is checked, not how far the version moves.
        EXPECT_EQ(plat_video_version() != before, s.moves) << s.what;
    }
    // The drawn codes tell the frontends which of two codes sharing a glyph
    // a cell shows: a change of code alone moves the version too.
    struct {
        const char* what;
        uint16_t code;
        int16_t width;
        bool moves;
    } codes[] = {
        {"a code noted", 'A', 1, true},
        {"the same code again", 'A', 1, false},
        {"another code, same cell", 0xA5C1, 2, true},
        {"that code again", 0xA5C1, 2, false},
    };
    for (const auto& c : codes) {
        const unsigned long before = plat_video_version();
        note_drawn_code(16, 32, c.code, c.width);
        EXPECT_EQ(plat_video_version() != before, c.moves) << c.what;
    }
    const unsigned long before = plat_video_version();
    set_graphics_mode();
    EXPECT_NE(plat_video_version(), before) << "a mode switch clears the screen";
}

TEST_F(VideoTest, ModeSwitchesReachThePlatform) {
    // Set by hand so that the 0 at the end proves a clear and not just an untouched byte.
    video()[5] = 0xAA;
    set_text_mode();
    EXPECT_EQ(plat_video_mode(), 3);
    set_graphics_mode();
    EXPECT_EQ(plat_video_mode(), 6);
    EXPECT_EQ(video()[5], 0);
}

using TextStateTest = ScreenTest;

TEST_F(TextStateTest, InitSetsWindowAndHomeButKeepsAttributesAndConversion) {
    // SetUp has already run init_text_state, so every field gets a value that differs from the
    // defaults before the second call.
    text_state.attributes = 0x83;
    text_state.johab_input = 1;
    text_state.pos_x = 100;
    text_state.pos_y = 48;
    init_text_state();
    EXPECT_EQ(text_state.pos_x, 0);
    EXPECT_EQ(text_state.pos_y, 0);
    EXPECT_EQ(text_state.text_window.left, 0);
    EXPECT_EQ(text_state.text_window.right, 79);
    EXPECT_EQ(text_state.text_window.top, 0);
    // Rows are 16 scan lines high, so rows 0 to 11 cover 192 of the 200 lines. The window counts
    // in cells, while pos_x and pos_y count in pixels.
    EXPECT_EQ(text_state.text_window.bottom, 11);
    EXPECT_EQ(text_state.attributes, 0x83);
    EXPECT_EQ(text_state.johab_input, 1);
    clear_attributes();
    EXPECT_EQ(text_state.attributes, 0x81);  // only the reverse bit goes
}

TEST_F(TextStateTest, EachSavedCopyHoldsOneLevel) {
    text_state.pos_x = 8;
    text_state.pos_y = 16;
    save_text_pos();
    text_state.pos_x = 24;
    text_state.pos_y = 32;
    // There is one slot and no stack: this save overwrites 8, 16, so the restore gives 24, 32.
    save_text_pos();
    text_state.pos_x = 0;
    text_state.pos_y = 0;
    restore_text_pos();
    EXPECT_EQ(text_state.pos_x, 24);
    EXPECT_EQ(text_state.pos_y, 32);

    text_state.attributes = 0xF2;
    save_attributes();
    text_state.attributes = 0x01;
    save_attributes();
    text_state.attributes = 0;
    restore_attributes();
    EXPECT_EQ(text_state.attributes, 0x01);

    text_state.johab_input = 1;
    save_johab_input();
    text_state.johab_input = 0;
    restore_johab_input();
    EXPECT_EQ(text_state.johab_input, 1);
}

TEST_F(TextStateTest, SetWindowTakesLeftTopRightBottom) {
    // Four different values, so that any two swapped arguments show up.
    set_window(2, 3, 40, 9);
    save_window();
    // Replaces the live window only; the saved copy has to survive this for the restore to bring
    // 2, 3, 40, 9 back.
    init_text_state();
    EXPECT_EQ(text_state.text_window.right, 79);
    restore_window();
    EXPECT_EQ(text_state.text_window.left, 2);
    EXPECT_EQ(text_state.text_window.right, 40);
    EXPECT_EQ(text_state.text_window.top, 3);
    EXPECT_EQ(text_state.text_window.bottom, 9);
}

TEST_F(TextStateTest, ResetGivesProgramStartValues) {
    set_window(1, 2, 3, 4);
    save_window();
    text_state.attributes = reverse;
    save_attributes();
    reset_text_state();
    const text_state_rec zero{};
    EXPECT_EQ(0, std::memcmp(&text_state.saved_window, &zero.saved_window, sizeof zero.saved_window));
    EXPECT_EQ(text_state.saved_attributes, 0);
    // Reset leaves the right edge at 0, not 79. The full-screen window comes from init_text_state,
    // which is why SetUp calls it after the reset.
    EXPECT_EQ(text_state.text_window.right, 0);
}

TEST(EffectsTest, MergeReverseAndApply) {
    unsigned char g[32], blank[32] = {}, copy[32];
    // 37 is odd, so the 32 values stay distinct modulo 256.
    for (int i = 0; i < 32; ++i) g[i] = (unsigned char)(i * 37 + 5);
    std::memcpy(copy, g, 32);
    // Source and destination may be the same buffer: merging is a bitwise OR into the second
    // argument, and a byte ORed with itself is unchanged.
    merge_glyph(g, g, 32);
    EXPECT_EQ(0, std::memcmp(g, copy, 32));
    merge_glyph(g, blank, 32);
    EXPECT_EQ(0, std::memcmp(blank, copy, 32));
    const unsigned char a[2] = {0xF0, 0x0F};
    unsigned char b[2] = {0x81, 0x00};
    merge_glyph(a, b, 2);
    // 0xF0 | 0x81 = 0xF1: bit 7, set in both, stays set, which an exclusive OR would clear.
    EXPECT_EQ(b[0], 0xF1);
    EXPECT_EQ(b[1], 0x0F);

    reverse_glyph(g, 32);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(g[i], (unsigned char)~copy[i]);
    reverse_glyph(g, 32);
    EXPECT_EQ(0, std::memcmp(g, copy, 32));

    reset_text_state();
    // One byte longer than the count passed to apply_effects, to catch a write past the end.
    unsigned char h[17] = {};
    apply_effects(h, 16);
    for (unsigned char c : h) EXPECT_EQ(c, 0);
    text_state.attributes = (uint8_t)~reverse;  // other bits mean nothing
    apply_effects(h, 16);
    for (unsigned char c : h) EXPECT_EQ(c, 0);
    text_state.attributes = reverse;
    apply_effects(h, 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(h[i], 0xFF);
    EXPECT_EQ(h[16], 0);  // n bytes only
    // The text state is global and no fixture cleans up after this test, so the reverse bit is
    // cleared here.
    reset_text_state();
}

}  // namespace
