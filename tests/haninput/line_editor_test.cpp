// The key reader and the line editor on the headless screen, with
// scripted keys.
//
// The test installs its own idle redraw: read_key calls it while it
// waits, and here it counts the calls and takes a snapshot of the buffer
// and the editor's row.  Idle gaps in the script (202 polls
// before the first key, then 201 after each key) make it fire exactly
// once between keys, so every snapshot shows the state after one key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "haninput/automaton.h"
#include "haninput/line_editor.h"
#include "hanscreen/effects.h"
#include "hanscreen/fonts.h"
#include "hanscreen/render.h"
#include "hanscreen/text_state.h"
#include "hanscreen/video.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace {

uint16_t johab(int i, int m, int f) { return static_cast<uint16_t>(0x8000 | i << 10 | m << 5 | f); }
const uint16_t G = johab(2, 2, 1);   // ㄱ alone
const uint16_t GG = johab(3, 2, 1);  // ㄲ alone
const uint16_t GA = johab(2, 3, 1);  // 가
const uint16_t NA = johab(4, 3, 1);  // 나

const int ROW = 1;
const int COLUMN = 12;
const unsigned char UNTOUCHED = 0xA5;  // pattern left in cells the editor must not draw

struct snapshot {
    std::string buffer;
    long polls;  // empty polls when it was taken
    uint8_t attributes;
    unsigned char cells[80][16];  // the editor's row, one half-width cell each
};

char* edited = nullptr;  // the buffer under edit, for the snapshots
std::vector<snapshot> snapshots;
int status_calls = 0;

// A string of one-byte characters (below 256) and Johab codes (high byte first).
std::string text(std::initializer_list<uint16_t> items) {
    std::string s;
    for (uint16_t c : items) {
        if (c & 0x8000) {
            s += static_cast<char>(c >> 8);
            s += static_cast<char>(c & 0xFF);
        } else {
            s += static_cast<char>(c);
        }
    }
    return s;
}

// Stands where the viewer's status line would be redrawn.
void snapshot_row() {
    status_calls++;
    snapshot s;
    s.buffer = edited ? edited : "";
    s.polls = headless_empty_polls();
    s.attributes = text_state.attributes;
    for (int c = 0; c < 80; c++) get_glyph(static_cast<int16_t>(8 * c), 16 * ROW, s.cells[c], 1);
    snapshots.push_back(s);
}

class LineEditor : public ::testing::Test {
protected:
    char buffer[128];

    void SetUp() override {
        headless_install();
        set_graphics_mode();
        reset_text_state();
        init_text_state();
        reset_automaton_rec();
        idle_count = 0;
        set_idle_redraw(snapshot_row);
        snapshots.clear();
        status_calls = 0;
        std::memset(buffer, 0, sizeof buffer);
        edited = buffer;
        // Mark the row so that cells the editor leaves alone can be told apart.
        unsigned char mark[16];
        std::memset(mark, UNTOUCHED, sizeof mark);
        for (int c = 0; c < 80; c++) put_glyph(static_cast<int16_t>(8 * c), 16 * ROW, mark, 1);
    }
    void TearDown() override {
        edited = nullptr;
        set_idle_redraw(nullptr);
    }
};

// The 16 bytes of cell k of a glyph as it should be on the screen.
struct expected_cell {
    unsigned char bytes[16];
};

void ascii_cell(unsigned char ch, std::vector<expected_cell>& out) {
    expected_cell e;
    std::memcpy(e.bytes, &engfont[ch * 16], 16);
    out.push_back(e);
}

// A full-width glyph seen as two cells: left bytes, then right bytes.
void wide_cells(uint16_t code, bool reversed, std::vector<expected_cell>& out) {
    unsigned char glyph[32];
    build_wide_glyph(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF), glyph);
    if (reversed) reverse_glyph(glyph, 32);
    expected_cell left, right;
    for (int r = 0; r < 16; r++) {
        left.bytes[r] = glyph[2 * r];
        right.bytes[r] = glyph[2 * r + 1];
    }
    out.push_back(left);
    out.push_back(right);
}

// What the row must hold: cells before COLUMN untouched, the text, then
// the syllable under composition in reverse video (shown is a Johab
// code) or the cursor (shown is '|' or '_'), blanks through
// COLUMN + max_length + 1 (the cell a syllable composed on a full line
// reaches), and nothing drawn after that.
void expect_row(const snapshot& s, const std::string& txt, uint16_t shown, int max_length) {
    std::vector<expected_cell> cells;
    for (size_t i = 0; i < txt.size(); i++) {
        unsigned char b = static_cast<unsigned char>(txt[i]);
        if (b >= 0x80) {
            // A lead byte at the end is drawn with the NUL as its trail.
            unsigned char trail = i + 1 < txt.size() ? static_cast<unsigned char>(txt[i + 1]) : 0;
            wide_cells(static_cast<uint16_t>(b << 8 | trail), false, cells);
            i++;
        } else {
            ascii_cell(b, cells);
        }
    }
    cells.resize(txt.size());  // what follows the text starts at COLUMN + its length
    if (shown & 0x8000)
        wide_cells(shown, true, cells);
    else
        ascii_cell(static_cast<unsigned char>(shown), cells);
    while (static_cast<int>(cells.size()) <= max_length + 1) ascii_cell(' ', cells);
    for (int c = 0; c < 80; c++) {
        int k = c - COLUMN;
        bool drawn = k >= 0 && k < static_cast<int>(cells.size());
        for (int r = 0; r < 16; r++) {
            unsigned char want = drawn ? cells[k].bytes[r] : UNTOUCHED;
            if (s.cells[c][r] != want) {
                ADD_FAILURE() << "cell " << c << " (text cell " << k << ") scan line " << r << ": "
                              << int(s.cells[c][r]) << " != " << int(want);
                return;
            }
        }
    }
}

struct ed_step {
    uint16_t key;
    int shift;
    std::string buffer;  // after the key
    uint16_t shown;      // after the key: the syllable under composition, or the cursor
};

struct ed_case {
    const char* name;
    std::string initial;
    uint16_t mode;
    int16_t max_length;
    uint16_t shown_first;  // before the first key
    std::vector<ed_step> steps;
    uint16_t end_key;  // pushed after the steps
    uint16_t result;
    std::string final_buffer;
};

const std::string x48(48, 'x');
const std::string x49(49, 'x');
const std::string x50(50, 'x');

const ed_case edit_cases[] = {
    {"english typing and Backspace", "", 0, 10, '_', {{'a', 0, "a", '_'}, {'B', 1, "aB", '_'}, {'1', 0, "aB1", '_'}, {8, 0, "aB", '_'}, {8, 0, "a", '_'}, {8, 0, "", '_'}, {8, 0, "", '_'}}, 27, 27, ""},
    {"hangul syllable shown, then stored by Enter", "", 1, 10, '|', {{'R', 0, "", G}, {'K', 0, "", GA}}, 13, 13, text({GA})},
    {"Backspace drops the syllable under composition", "x", 1, 10, '|', {{'R', 0, "x", G}, {'K', 0, "x", GA}, {8, 0, "x", '|'}}, 13, 13, "x"},
    {"Backspace removes a stored syllable whole", text({'a', GA}), 1, 10, '|', {{8, 0, "a", '|'}, {8, 0, "", '|'}, {8, 0, "", '|'}}, 27, 27, ""},
    {"a digit after a syllable comes after it", "", 1, 10, '|', {{'R', 0, "", G}, {'K', 0, "", GA}, {'1', 0, text({GA, '1'}), '|'}, {'S', 0, text({GA, '1'}), johab(4, 2, 1)}, {'K', 0, text({GA, '1'}), NA}, {' ', 0, text({GA, '1', NA, ' '}), '|'}}, 13, 13, text({GA, '1', NA, ' '})},
    {"F2 while composing stores the syllable and switches", "", 1, 10, '|', {{'R', 0, "", G}, {'K', 0, "", GA}, {315, 0, text({GA}), '_'}, {'r', 0, text({GA, 'r'}), '_'}, {315, 0, text({GA, 'r'}), '|'}, {'r', 1, text({GA, 'r'}), GG}}, 13, 13, text({GA, 'r', GG})},
    {"only the two Shift bits count", "", 1, 10, '|', {{'R', 0x04, "", G}, {'R', 0x40, text({G}), G}, {'R', 0x02, text({G, G}), GG}}, 27, 27, text({G, G, GG})},
    {"keys the editor does not know are ignored", "a", 0, 10, '_', {{'{', 0, "a", '_'}, {'|', 0, "a", '_'}, {'}', 0, "a", '_'}, {'~', 0, "a", '_'}, {127, 0, "a", '_'}, {1, 0, "a", '_'}, {0xB0, 0, "a", '_'}, {326, 0, "a", '_'}, {334, 0, "a", '_'}, {338, 0, "a", '_'}, {255, 0, "a", '_'}}, 27, 27, "a"},
    {"49 of 50 bytes: a digit still fits", x49, 0, 50, '_', {{'1', 0, x49 + "1", '_'}, {'2', 0, x49 + "1", '_'}}, 27, 27, x49 + "1"},
    {"49 of 50 bytes: a syllable is dropped", x49, 1, 50, '|', {{'R', 0, x49, G}, {'K', 0, x49, GA}, {'1', 0, x49 + "1", '|'}}, 13, 13, x49 + "1"},
    {"48 of 50 bytes: a syllable still fits", x48, 1, 50, '|', {{'R', 0, x48, G}, {'K', 0, x48, GA}}, 13, 13, x48 + text({GA})},
    {"50 of 50 bytes: nothing more is stored", x50, 1, 50, '|', {{'1', 0, x50, '|'}, {'R', 0, x50, G}, {'K', 0, x50, GA}}, 13, 13, x50},
    // One Backspace, one character: the syllable that could not be stored
    // is what the Backspace removes; the stored text stays whole.
    {"no room for the syllable: Backspace removes only the syllable", x48 + "y", 1, 50, '|', {{'R', 0, x48 + "y", G}, {'K', 0, x48 + "y", GA}, {8, 0, x48 + "y", '|'}, {8, 0, x48, '|'}}, 13, 13, x48},
    {"a lead byte without its trail is one character", "a\xB0", 0, 10, '_', {{8, 0, "a", '_'}}, 27, 27, "a"},
};

TEST_F(LineEditor, ScriptedEditing) {
    for (const ed_case& c : edit_cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::strcpy(buffer, c.initial.c_str());
        automaton.hangul_mode = c.mode;
        headless_push_idle(202);
        for (const ed_step& s : c.steps) {
            headless_push_key(s.key, s.shift);
            headless_push_idle(201);
        }
        headless_push_key(c.end_key);
        EXPECT_EQ(edit_line(buffer, COLUMN, ROW, c.max_length), c.result);
        EXPECT_EQ(std::string(buffer), c.final_buffer);
        EXPECT_EQ(text_state.attributes, 0);
        EXPECT_NE(text_state.johab_input, 0);
        // One idle snapshot after each key; F2 adds one taken at once,
        // before the idle gap, which sees the same row.
        size_t f2_steps = 0;
        for (const ed_step& s : c.steps) f2_steps += s.key == 315;
        ASSERT_EQ(snapshots.size(), c.steps.size() + f2_steps + 1);
        expect_row(snapshots[0], c.initial, c.shown_first, c.max_length);
        size_t at = 1;
        for (size_t i = 0; i < c.steps.size(); i++) {
            SCOPED_TRACE("after key " + std::to_string(i) + " (" + std::to_string(c.steps[i].key) + ")");
            const bool mode_changed = c.steps[i].key == 315;
            for (int n = 0; n < (mode_changed ? 2 : 1); n++, at++) {
                EXPECT_EQ(snapshots[at].buffer, c.steps[i].buffer);
                EXPECT_EQ(snapshots[at].attributes, 0);
                expect_row(snapshots[at], c.steps[i].buffer, c.steps[i].shown, c.max_length);
            }
        }
    }
}

// Every key that ends editing, in both modes; in Hangul mode the syllable
// under composition is stored first.  F2 (315) is consumed by the
// automaton and never ends editing.
TEST_F(LineEditor, EndingKeys) {
    const uint16_t ending[] = {13, 27, 327, 330, 332, 335, 314, 316, 317, 318, 319, 320, 321, 322, 323};
    for (uint16_t key : ending) {
        SCOPED_TRACE(key);
        SetUp();
        headless_push_text("a");
        headless_push_key(key);
        EXPECT_EQ(edit_line(buffer, COLUMN, ROW, 10), key);
        EXPECT_STREQ(buffer, "a");

        SetUp();
        automaton.hangul_mode = 1;
        headless_push_text("rk");
        headless_push_key(key);
        EXPECT_EQ(edit_line(buffer, COLUMN, ROW, 10), key);
        EXPECT_EQ(std::string(buffer), text({GA}));
        EXPECT_EQ(automaton.automaton_state, 0);
    }
}

// F2 redraws the status line as soon as the editor has drawn the row
// with the new cursor, without waiting for an idle stretch; keys that
// leave the mode alone redraw nothing, and the idle count goes on.
TEST_F(LineEditor, ModeChangeRedrawsAtOnce) {
    automaton.hangul_mode = 0;
    headless_push_text("a");
    headless_push_key(315);  // to Hangul
    headless_push_text("rk");
    headless_push_key(315);  // back to English, storing 가
    headless_push_key(13);
    EXPECT_EQ(edit_line(buffer, COLUMN, ROW, 10), 13);
    EXPECT_EQ(std::string(buffer), text({'a', GA}));
    ASSERT_EQ(status_calls, 2);
    EXPECT_EQ(snapshots[0].polls, 0);
    EXPECT_EQ(snapshots[0].buffer, "a");
    expect_row(snapshots[0], "a", '|', 10);
    EXPECT_EQ(snapshots[1].buffer, text({'a', GA}));
    expect_row(snapshots[1], text({'a', GA}), '_', 10);
    EXPECT_EQ(idle_count, 0);

    // The idle rhythm is kept: still the 202nd empty poll after the start.
    SetUp();
    headless_push_idle(100);
    headless_push_key(315);
    headless_push_idle(102);
    headless_push_key(13);
    EXPECT_EQ(edit_line(buffer, COLUMN, ROW, 10), 13);
    ASSERT_EQ(status_calls, 2);
    EXPECT_EQ(snapshots[0].polls, 100);
    EXPECT_EQ(snapshots[1].polls, 202);
}

// The editor keeps what the caller's attribute mask holds apart from its
// own reverse-video bracket.
TEST_F(LineEditor, AttributeMaskKeptAroundTheSyllable) {
    text_state.attributes = 0x01;
    automaton.hangul_mode = 1;
    headless_push_text("rk");
    headless_push_idle(202);
    headless_push_key(13);
    EXPECT_EQ(edit_line(buffer, COLUMN, ROW, 10), 13);
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].attributes, 0x01);
    EXPECT_EQ(text_state.attributes, 0x01);
}

// The status line is redrawn on the 202nd empty poll from the start of
// editing and then every 201; a key in between does not reset the count.
TEST_F(LineEditor, StatusRedrawRate) {
    idle_count = 150;  // edit_line starts the count afresh
    headless_push_idle(201);
    headless_push_text("a");
    headless_push_idle(1);
    headless_push_text("b");
    headless_push_idle(200);
    headless_push_text("c");
    headless_push_idle(1);
    headless_push_idle(402);
    headless_push_key(13);
    EXPECT_EQ(edit_line(buffer, COLUMN, ROW, 10), 13);
    ASSERT_EQ(status_calls, 4);
    EXPECT_EQ(snapshots[0].polls, 202);
    EXPECT_EQ(snapshots[0].buffer, "a");
    EXPECT_EQ(snapshots[1].polls, 403);
    EXPECT_EQ(snapshots[1].buffer, "abc");
    EXPECT_EQ(snapshots[2].polls, 604);
    EXPECT_EQ(snapshots[3].polls, 805);
}

// With no idle redraw installed (a program without a status line) the
// waits still count and restart, and nothing is called.
TEST_F(LineEditor, NoIdleRedrawInstalled) {
    set_idle_redraw(nullptr);
    headless_push_idle(450);
    headless_push_text("a");
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(status_calls, 0);
    EXPECT_EQ(idle_count, 450 - 403 + 1);  // restarted on the 202nd and the 403rd poll
}

TEST_F(LineEditor, ReadKeyCodes) {
    headless_push_text("a");
    headless_push_key(0xE0);  // a plain byte above 0x7F
    headless_push_key(327);
    headless_push_key(315);
    headless_push_key(255);  // scan code 0
    headless_push_key(510);  // scan code 255
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(read_key(), 0xE0);
    EXPECT_EQ(read_key(), 327);
    EXPECT_EQ(read_key(), 315);
    EXPECT_EQ(read_key(), 255);
    EXPECT_EQ(read_key(), 510);
    // No key can come any more: Esc, so every caller takes its way out.
    EXPECT_EQ(read_key(), 27);
    EXPECT_EQ(status_calls, 0);
}

TEST_F(LineEditor, EndOfInputEndsEditingWithTheSyllableStored) {
    automaton.hangul_mode = 1;
    headless_push_text("rks");
    EXPECT_EQ(edit_line(buffer, COLUMN, ROW, 10), 27);
    EXPECT_EQ(std::string(buffer), text({johab(2, 3, 5)}));
}

}  // namespace
